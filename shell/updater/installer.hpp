#pragma once

// Handing over to a downloaded installer.

#include <cstdint>
#include <span>
#include <string>

#include "result.hpp"

namespace vq::shell::updater {

// A file name for the installer from the last part of its address; a fixed one when that part
// is not a plain name.
std::string installer_name(const std::string& url);

// Writes `installer` as `name` into a new folder that only this user may enter, marks it
// executable and starts it apart from this process (its own session, no inherited files) with
// "--passive --update --relaunch <relaunch>". Answers the installer's path.
Result<std::string, std::string> start_installer(std::span<const std::uint8_t> installer,
                                                 const std::string& name,
                                                 const std::string& relaunch);

// The path of the running program.
Result<std::string, std::string> running_program();

}  // namespace vq::shell::updater
