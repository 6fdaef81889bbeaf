#include "shell/cpu_painting.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "c_handle.hpp"

namespace vq::shell {
namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kAlwaysSoftware = "LIBGL_ALWAYS_SOFTWARE";
constexpr const char* kDrmDevices = "/dev/dri";

// Mesa's names for its renderers that run on the CPU; "Software Rasterizer" is the classic swrast.
constexpr std::array<std::string_view, 4> kSoftwareRenderers{"llvmpipe", "softpipe", "swrast",
                                                             "software rasterizer"};

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// The values Mesa's EGL takes as "on" (its env_var_as_boolean); any other leaves Mesa choosing
// for itself, which the renderer then shows.
bool mesa_takes_as_on(const char* value) {
  return value != nullptr && (std::strcmp(value, "1") == 0 || ::strcasecmp(value, "true") == 0 ||
                              ::strcasecmp(value, "y") == 0 || ::strcasecmp(value, "yes") == 0);
}

bool has_extension(const char* extensions, std::string_view name) {
  std::string_view rest = extensions != nullptr ? extensions : "";
  while (!rest.empty()) {
    const auto end = std::min(rest.find(' '), rest.size());
    if (rest.substr(0, end) == name) {
      return true;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

// One initialized EGL display of Mesa's surfaceless platform: it needs no window system, and Mesa
// gives it a GPU's render node where one works, else its software renderer.
class Display {
 public:
  Display() {
    if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                       "EGL_MESA_platform_surfaceless")) {
      return;
    }
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ != EGL_NO_DISPLAY && eglInitialize(display_, nullptr, nullptr) == EGL_FALSE) {
      display_ = EGL_NO_DISPLAY;
    }
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display() {
    if (display_ != EGL_NO_DISPLAY) {
      eglTerminate(display_);
    }
    eglReleaseThread();
  }
  EGLDisplay get() const { return display_; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
};

// A GLES context of `display`, current on this thread without a surface while it lives.
class CurrentContext {
 public:
  explicit CurrentContext(EGLDisplay display) : display_(display) {
    if (!has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context") ||
        !has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        eglBindAPI(EGL_OPENGL_ES_API) == EGL_FALSE) {
      return;
    }
    constexpr std::array<EGLint, 3> kAttributes{EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kAttributes.data());
    current_ = context_ != EGL_NO_CONTEXT &&
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;
  ~CurrentContext() {
    if (current_) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context_ != EGL_NO_CONTEXT) {
      eglDestroyContext(display_, context_);
    }
  }
  bool current() const { return current_; }

 private:
  EGLDisplay display_;
  EGLContext context_ = EGL_NO_CONTEXT;
  bool current_ = false;
};

}  // namespace

std::optional<std::string> gl_renderer() {
  const Display display;
  if (display.get() == EGL_NO_DISPLAY) {
    return std::nullopt;
  }
  const CurrentContext context(display.get());
  if (!context.current()) {
    return std::nullopt;
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer != nullptr ? std::optional<std::string>(renderer) : std::nullopt;
}

bool has_render_node(const std::filesystem::path& folder) {
  const CHandle<DIR, ::closedir> entries(::opendir(folder.c_str()));
  if (!entries) {
    return false;
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    if (std::string_view(entry->d_name).starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

bool is_software_renderer(std::string_view renderer) {
  return std::any_of(kSoftwareRenderers.begin(), kSoftwareRenderers.end(),
                     [&](std::string_view name) { return contains_ignoring_case(renderer, name); });
}

bool needs_cpu_painting(const char* cpu_rendering, const char* always_software, bool render_node,
                        const std::function<std::optional<std::string>()>& renderer) {
  if (cpu_rendering != nullptr) {
    return false;
  }
  if (mesa_takes_as_on(always_software) || !render_node) {
    return true;
  }
  const auto found = renderer();
  return found && is_software_renderer(*found);
}

void paint_on_cpu_where_gl_is_software() {
  if (needs_cpu_painting(std::getenv(kCpuRendering), std::getenv(kAlwaysSoftware),
                         has_render_node(kDrmDevices), gl_renderer)) {
    ::setenv(kCpuRendering, "1", 0);
  }
}

}  // namespace vq::shell
