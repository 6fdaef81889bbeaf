#include "shell/cpu_painting.hpp"

#include <gtest/gtest.h>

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

TEST(CpuPainting, TheUsersChoiceThenMesasSwitchThenTheRenderer) {
  const char* const unset = nullptr;
  const struct {
    const char* name;
    const char* cpu_rendering;
    const char* always_software;
    std::optional<std::string> renderer;
    bool cpu;
    bool renderer_asked;
  } cases[] = {
      {"software renderer", unset, unset, "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
      {"hardware renderer", unset, unset, "Mesa Intel(R) Iris(R) Xe Graphics (TGL GT2)", false,
       true},
      {"no GL to ask", unset, unset, std::nullopt, false, true},
      {"the user chose GPU painting", "0", unset, "llvmpipe (LLVM 15.0.6, 256 bits)", false, false},
      {"the user chose CPU painting", "1", unset, "AMD Radeon RX 6600", false, false},
      {"the user's empty value", "", "1", "llvmpipe", false, false},
      {"Mesa forced to software", unset, "1", "AMD Radeon RX 6600", true, false},
      {"Mesa forced to software, in words", unset, "Yes", "AMD Radeon RX 6600", true, false},
      {"Mesa's switch off", unset, "0", "AMD Radeon RX 6600", false, true},
      {"Mesa's switch off, renderer software", unset, "false", "llvmpipe", true, true},
  };
  for (const auto& c : cases) {
    bool asked = false;
    const bool cpu = needs_cpu_painting(c.cpu_rendering, c.always_software, [&] {
      asked = true;
      return c.renderer;
    });
    EXPECT_EQ(cpu, c.cpu) << c.name;
    // Asking loads the GL driver, which costs start-up time.
    EXPECT_EQ(asked, c.renderer_asked) << c.name;
  }
}

}  // namespace
}  // namespace vq::shell
