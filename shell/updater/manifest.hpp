#pragma once

// The update feed's manifest: {version, notes?, pub_date?, platforms: {<target>: {url,
// signature}}}, or url and signature at the top level instead of platforms.

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "shell/updater/semver.hpp"

namespace vq::shell::updater {

// This program's entry in the feed.
inline constexpr std::string_view kTarget = "linux-x86_64";

struct Release {
  Version version;
  std::string version_text;  // as the feed wrote it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
};

// The release the manifest offers when it is newer than `running`; nothing when it is not. A
// newer release without an entry for `target` is a failure.
Result<std::optional<Release>, std::string> read_manifest(std::string_view text,
                                                          const Version& running,
                                                          std::string_view target = kTarget);

}  // namespace vq::shell::updater
