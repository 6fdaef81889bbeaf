#pragma once

// Reading the page's argument objects through the shared reader (json/args.hpp), in the plugins'
// words. A missing or mistyped argument rejects the call with a text that names the key, before
// the command does anything; a null counts as missing.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace vq::shell {

Result<std::string, std::string> text_arg(const nlohmann::json& args, const char* key);

// Absent or null → nothing; present with another type → failure.
Result<std::optional<std::string>, std::string> optional_text_arg(const nlohmann::json& args,
                                                                  const char* key);
Result<std::vector<std::string>, std::string> texts_arg(const nlohmann::json& args,
                                                        const char* key);
Result<std::uint64_t, std::string> unsigned_arg(const nlohmann::json& args, const char* key);

// A flag in `object`: absent or null → false.
Result<bool, std::string> flag(const nlohmann::json& object, const char* key);

// `args[key]` when it is an object; an empty object when it is absent or null.
Result<nlohmann::json, std::string> options_arg(const nlohmann::json& args,
                                                const char* key = "options");

// Bytes sent as a list of numbers 0 to 255.
Result<std::vector<std::uint8_t>, std::string> bytes_arg(const nlohmann::json& args,
                                                         const char* key);

}  // namespace vq::shell
