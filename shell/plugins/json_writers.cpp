#include "shell/plugins/json_writers.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "utf8.hpp"

namespace vq::shell {
namespace {

// The letter of a byte's two-character escape in a JSON string, or 0 when it has none.
constexpr char short_escape(std::uint8_t byte) {
  switch (byte) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

// What each byte of UTF-8 text takes in a JSON string: itself, a two-character escape, or
// \u00XX for the other control characters.
constexpr std::array<std::uint8_t, 256> kStringLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t byte = 0; byte < lengths.size(); ++byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    lengths[byte] = short_escape(value) != 0 ? 2 : value < 0x20 ? 6 : 1;
  }
  return lengths;
}();

std::string_view as_text(const std::string& text) {
  return text;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::size_t string_length(std::string_view text) {
  std::size_t length = 2;  // the quotes
  for (const char c : text) {
    length += kStringLength[static_cast<std::uint8_t>(c)];
  }
  return length;
}

void append_string(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // the start of the run of bytes that stand as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (kStringLength[byte] == 1) {
      continue;
    }
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (const char letter = short_escape(byte); letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

template <class Text>
std::optional<JsonText> string_json(Text text) {
  if (!is_valid_utf8(as_text(text))) {
    return std::nullopt;
  }
  const std::size_t length = string_length(as_text(text));
  return JsonText{
      length, [text = std::move(text)](std::string& out) { append_string(out, as_text(text)); }};
}

}  // namespace

JsonText bytes_json(std::vector<std::uint8_t> bytes) {
  std::size_t length = bytes.empty() ? 2 : bytes.size() + 1;  // the brackets and the commas
  for (const auto byte : bytes) {
    length += byte >= 100 ? 3 : byte >= 10 ? 2 : 1;
  }
  return JsonText{length, [bytes = std::move(bytes)](std::string& out) {
                    out += '[';
                    for (std::size_t i = 0; i < bytes.size(); ++i) {
                      const std::uint8_t byte = bytes[i];
                      if (i != 0) {
                        out += ',';
                      }
                      if (byte >= 100) {
                        out += static_cast<char>('0' + byte / 100);
                      }
                      if (byte >= 10) {
                        out += static_cast<char>('0' + byte / 10 % 10);
                      }
                      out += static_cast<char>('0' + byte % 10);
                    }
                    out += ']';
                  }};
}

std::optional<JsonText> text_json(std::string text) {
  return string_json(std::move(text));
}

std::optional<JsonText> text_json(std::vector<std::uint8_t> text) {
  return string_json(std::move(text));
}

}  // namespace vq::shell
