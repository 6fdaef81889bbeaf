#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/plugins/deep_link_plugin.hpp"

namespace vq::shell {
namespace {

TEST(DeepLinkState, RecordsOnlyOneLinkInTheOwnScheme) {
  const struct {
    std::vector<std::string> args;
    bool recorded;
  } cases[] = {
      {{"velquist", "velquist://share?id=1"}, true},
      {{"velquist", "VELQUIST://share?id=1"}, true},  // schemes ignore case
      {{"velquist", "velquist:invite"}, true},
      {{"velquist"}, false},
      {{"velquist", "velquist://share?id=1", "--flag"}, false},  // exactly one argument
      {{"velquist", "https://velquist.com/keyaddress?id=1"}, false},
      {{"velquist", "file:///home/user/a.vqst"}, false},
      {{"velquist", "/home/user/a.vqst"}, false},
      {{"velquist", "velquist-beta://share"}, false},
      {{"velquist", "velquist://host:port/"}, false},  // not a valid URL
      {{"velquist", "velquist://share?id=%zz"}, false},
      {{"velquist", ""}, false},
      {{}, false},
  };
  for (const auto& [args, recorded] : cases) {
    DeepLinkState state({"velquist"});
    EXPECT_EQ(state.take_arguments(args), recorded) << (args.size() > 1 ? args[1] : "(none)");
    EXPECT_EQ(state.current(), recorded ? std::optional<std::string>(args[1]) : std::nullopt);
  }
}

TEST(DeepLinkState, KeepsTheLastLinkWhenLaterArgumentsAreNoLink) {
  DeepLinkState state({"Velquist"});
  ASSERT_TRUE(state.take_arguments({"velquist", "velquist://first"}));
  EXPECT_FALSE(state.take_arguments({"velquist", "/tmp/file.vqst"}));
  EXPECT_FALSE(state.take_arguments({"velquist"}));
  EXPECT_EQ(state.current(), "velquist://first");
  ASSERT_TRUE(state.take_arguments({"velquist", "velquist://second"}));
  EXPECT_EQ(state.current(), "velquist://second");
}

TEST(DeepLinkState, WithoutSchemesRecordsNothing) {
  DeepLinkState state;
  EXPECT_FALSE(state.take_arguments({"velquist", "velquist://share"}));
  EXPECT_EQ(state.current(), std::nullopt);
}

}  // namespace
}  // namespace vq::shell
