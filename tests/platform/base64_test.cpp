#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace vq {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

struct GoodCase {
  std::string_view decoded;
  std::string_view encoded;
};

TEST(Base64, EncodesAndDecodesKnownValues) {
  const GoodCase cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base64_encode(bytes_of(c.decoded)), c.encoded);
    auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(c.decoded));
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryLengthRemainder) {
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  for (std::size_t size : {254, 255, 256}) {
    const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(size));
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.find_first_of("\r\n "), std::string::npos);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RefusesTextNoEncoderProduces) {
  const std::string_view cases[] = {
      "Zg",            // unpadded
      "Zg=",           // short padding
      "Z",             // length 1
      "Zm9vY",         // length 5
      "Zg===",         // excess padding
      "====",          // padding only
      "Z===",          // three padding characters
      "Zg==Zg==",      // padding in the middle
      "Zm=v",          // padding followed by data
      "Zh==",          // stray bits before the padding
      "Zm9=",          // stray bits before the padding
      " Zg==",         // leading space
      "Zg==\n",        // trailing line break
      "Zm9v\r\nYmFy",  // line break inside
      "Zm9v YmFy",     // space inside
      "Zm-v",          // URL-safe alphabet
      "Zm_v",          // URL-safe alphabet
      "Zm9*",          // outside the alphabet
      "Zm9\xc3",       // not ASCII
      std::string_view("Zm\0v", 4),
  };
  for (const auto text : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    EXPECT_FALSE(base64_decode(text));
  }
}

}  // namespace
}  // namespace vq
