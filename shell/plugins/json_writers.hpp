#pragma once

// The JSON text of the file plugin's large answers, written straight into the answer (JsonText).
// As Json values, a file's bytes took a node of 16 bytes each and its text a copy, before the text
// of either was written. They write the same text as json_text for the same value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace vq::shell {

// Bytes as a list of numbers, "[0,255,10]".
JsonText bytes_json(std::vector<std::uint8_t> bytes);

// Text as a JSON string, or nothing when the text is not UTF-8.
std::optional<JsonText> text_json(std::string text);
std::optional<JsonText> text_json(std::vector<std::uint8_t> text);

}  // namespace vq::shell
