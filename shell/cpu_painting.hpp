#pragma once

// WebKit paints pages with Skia through GL. Where the only GL is Mesa's software renderer, that is
// no faster than Skia's own CPU painting (under Xvfb the page was ready 1.09 s after exec with GL
// and 1.02 s on the CPU, medians of 15, and its processes held 37 MiB more), and under Mesa 22.3.6
// the web process died in it: a general-protection fault of Skia's GPU worker inside
// swrast_dri.so, just after a native dialog had closed. There the web processes are told to paint
// on the CPU.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vq::shell {

// Whether a GL_RENDERER text names one of Mesa's software renderers (llvmpipe, softpipe, swrast),
// also when a layer such as zink runs on one.
bool is_software_renderer(std::string_view renderer);

// Whether `folder` (the kernel's /dev/dri) holds a DRM render node (renderD*). Without one no GPU
// can render for the user, and Mesa gives its software renderer.
bool has_render_node(const std::filesystem::path& folder);

// The GL_RENDERER of a GLES context on Mesa's surfaceless EGL platform, or nothing when there is
// no such GL. Loads the GL driver (50 to 300 ms); every thread the driver starts has ended by the
// time it returns.
std::optional<std::string> gl_renderer();

// Whether the web processes should be told to paint on the CPU, from the values of
// WEBKIT_SKIA_ENABLE_CPU_RENDERING and LIBGL_ALWAYS_SOFTWARE (null when unset), whether there is
// a render node and, only when those do not decide, the renderer that `renderer` finds (nothing
// when there is no GL to ask). A value the user gave WEBKIT_SKIA_ENABLE_CPU_RENDERING is never
// overridden.
bool needs_cpu_painting(const char* cpu_rendering, const char* always_software, bool render_node,
                        const std::function<std::optional<std::string>()>& renderer);

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 when needs_cpu_painting says so for /dev/dri and the
// renderer of gl_renderer. Call first thing in main, while no other thread runs: setenv beside
// another thread's getenv is undefined, and the web processes inherit the environment.
void paint_on_cpu_where_gl_is_software();

}  // namespace vq::shell
