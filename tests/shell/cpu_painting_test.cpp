#include "shell/cpu_painting.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace vq::shell {
namespace {

TEST(CpuPainting, SoftwareRenderersByTheirGlRendererText) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},  // Mesa 22.3 under Xvfb and in GPU-less VMs
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"swrast", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
      // Hardware drivers that name LLVM or Mesa must not count.
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
      {"", false},
  };
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer;
  }
}

TEST(CpuPainting, TheUsersChoiceThenMesasSwitchAndTheRenderNodeThenTheRenderer) {
  const char* const unset = nullptr;
  const struct {
    const char* name;
    const char* cpu_rendering;
    const char* always_software;
    bool render_node;
    std::optional<std::string> renderer;
    bool cpu;
    bool renderer_asked;
  } cases[] = {
      {"software renderer", unset, unset, true, "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
      {"hardware renderer", unset, unset, true, "Mesa Intel(R) Iris(R) Xe Graphics (TGL GT2)",
       false, true},
      {"no GL to ask", unset, unset, true, std::nullopt, false, true},
      {"the user chose GPU painting", "0", unset, true, "llvmpipe (LLVM 15.0.6, 256 bits)", false,
       false},
      {"the user chose CPU painting", "1", unset, true, "AMD Radeon RX 6600", false, false},
      {"the user's empty value", "", "1", true, "llvmpipe", false, false},
      {"Mesa forced to software", unset, "1", true, "AMD Radeon RX 6600", true, false},
      {"Mesa forced to software, in words", unset, "Yes", true, "AMD Radeon RX 6600", true, false},
      {"Mesa's switch off", unset, "0", true, "AMD Radeon RX 6600", false, true},
      {"Mesa's switch off, renderer software", unset, "false", true, "llvmpipe", true, true},
      // Under Xvfb, in containers and in VMs without a GPU: nothing to load a driver for.
      {"no render node", unset, unset, false, "llvmpipe", true, false},
      {"no render node, Mesa's switch off", unset, "0", false, "llvmpipe", true, false},
      {"no render node, the user chose GPU painting", "0", unset, false, "llvmpipe", false, false},
  };
  for (const auto& c : cases) {
    bool asked = false;
    const bool cpu = needs_cpu_painting(c.cpu_rendering, c.always_software, c.render_node, [&] {
      asked = true;
      return c.renderer;
    });
    EXPECT_EQ(cpu, c.cpu) << c.name;
    // Asking loads the GL driver, which costs start-up time.
    EXPECT_EQ(asked, c.renderer_asked) << c.name;
  }
}

TEST(CpuPainting, ARenderNodeIsARenderDEntryOfTheFolder) {
  const struct {
    const char* name;
    std::vector<const char*> entries;
    bool render_node;
  } cases[] = {
      {"a GPU", {"card0", "renderD128", "by-path"}, true},
      {"two GPUs", {"card0", "card1", "renderD128", "renderD129"}, true},
      // simpledrm and the display-only drivers of many VMs give a card node alone.
      {"a display without a GPU", {"card0", "by-path"}, false},
      {"an empty folder", {}, false},
  };
  for (const auto& c : cases) {
    const testing::TempDir dir;
    for (const char* entry : c.entries) {
      testing::write_text(dir / entry, "");
    }
    EXPECT_EQ(has_render_node(dir.path()), c.render_node) << c.name;
  }
  const testing::TempDir dir;
  EXPECT_FALSE(has_render_node(dir / "absent"));
}

// The choice is made and set while no other thread runs; Mesa's driver starts threads of its own
// (llvmpipe's rasterizers, its shader cache's queue), which must all be gone again.
TEST(CpuPainting, AskingForTheRendererLeavesNoThreadRunning) {
  const auto threads = [] {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
  };
  const auto before = threads();
  (void)gl_renderer();
  EXPECT_EQ(threads(), before);
}

}  // namespace
}  // namespace vq::shell
