#pragma once

// What the commands need from the application shell. The shell implements these; the commands
// never see windows or plugins themselves.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vq {

// Sends events to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers `event` with `payload` to every view of the application.
  virtual Result<void, std::string> emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// Shows a file in the system's file manager.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Opens the folder of `path` with that item selected; fails when nothing is at `path`.
  virtual Result<void, std::string> reveal(const std::string& path) = 0;
};

}  // namespace vq
