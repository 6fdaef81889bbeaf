#pragma once

// Semantic versions (semver.org 2.0.0) and their order of precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "shell/app_context.hpp"

namespace vq::shell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // no part in the order
};

// "1.2.3", "1.2.3-rc.1+build.5"; a leading "v" is accepted, as release feeds often write one.
Result<Version, std::string> parse_version(std::string_view text);

Version version_of(const SemanticVersion& version);

// A version with a pre-release comes before the same version without one; pre-release
// identifiers compare numerically when both are numbers, numbers before other text, and a
// shorter list first when all else is equal.
std::strong_ordering precedence(const Version& a, const Version& b);

std::string version_text(const Version& version);

}  // namespace vq::shell::updater
