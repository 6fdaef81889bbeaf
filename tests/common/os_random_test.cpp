/*
 * Tests random_hex, which turns bytes from a random source into lowercase hex, two digits per
 * byte, and passes on a failing source's errno as its error. A source passed in place of the
 * default lets exact output and failure be checked.
 */
#include "os_random.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vq {
namespace {

TEST(RandomHex, GivesTwoLowerCaseHexDigitsPerByte) {
  for (const std::size_t bytes : {0, 1, 6, 16}) {
    auto text = random_hex(bytes);
    ASSERT_TRUE(text) << bytes;
    EXPECT_EQ(text->size(), 2 * bytes);
    EXPECT_EQ(text->find_first_not_of("0123456789abcdef"), std::string::npos) << *text;
  }
  EXPECT_NE(*random_hex(16), *random_hex(16));
}

TEST(RandomHex, WritesEachByteHighDigitFirst) {
  const RandomSource counting = [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(0x0f + 0x10 * i);
    }
    return true;
  };
  // Byte i is 0x0f + 0x10 * i, giving 0x0f, 0x1f and 0x2f, so "0f1f2f" shows the high digit first.
  EXPECT_EQ(*random_hex(3, counting), "0f1f2f");
}

TEST(RandomHex, FailsWithTheSourcesReasonInsteadOfWaiting) {
  const RandomSource broken = [](std::span<std::uint8_t>) {
    errno = ENOSYS;
    return false;
  };
  auto text = random_hex(16, broken);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), ENOSYS);
}

}  // namespace
}  // namespace vq
