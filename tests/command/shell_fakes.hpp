#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command/shell_services.hpp"

namespace vq::testing {

struct SentEvent {
  std::string name;
  nlohmann::json payload;
  bool operator==(const SentEvent&) const = default;
};

// Records every event; with `fail` set it records nothing and reports a failed send.
class RecordingEventSink : public EventSink {
 public:
  bool fail = false;
  std::vector<SentEvent> events;

  Result<void, std::string> emit(std::string_view event, const nlohmann::json& payload) override {
    if (fail) {
      return Err{"no window to send to"};
    }
    events.push_back({std::string(event), payload});
    return {};
  }
};

// Records the paths it is asked to show. Like the file manager's reveal, it fails for a path
// with nothing at it.
class RecordingRevealer : public FileRevealer {
 public:
  std::vector<std::string> revealed;

  Result<void, std::string> reveal(const std::string& path) override {
    if (!std::filesystem::exists(path)) {
      return Err{"No such file or directory (os error 2)"};
    }
    revealed.push_back(path);
    return {};
  }
};

}  // namespace vq::testing
