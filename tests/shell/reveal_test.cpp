#include "shell/reveal.hpp"

#include <gtest/gtest.h>

namespace vq::shell {
namespace {

// Only failures are exercised: a success would open a file manager on the test machine.
TEST(Reveal, FailsWithTheSystemTextWhenNothingIsThere) {
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"/no/such/folder/file.vqst", "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
      {"/proc/self/exe/inner", "Not a directory (os error 20)"},
  };
  for (const auto& [path, text] : cases) {
    auto revealed = reveal_in_file_manager(path);
    ASSERT_FALSE(revealed) << path;
    EXPECT_EQ(revealed.error(), text) << path;
  }
}

}  // namespace
}  // namespace vq::shell
