#include "key/key_json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace vq {
namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      static constexpr std::string_view kHex = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(escape, sizeof escape);
    }
  }
}

bool must_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// Whether any of the eight bytes at `bytes` must be escaped. Testing a word at a time lets the
// long plain runs of a PEM text go by quickly.
bool word_needs_escape(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // Non-zero when some byte of x is below n (n <= 0x80).
  const auto any_below = [](std::uint64_t x, std::uint64_t n) {
    return (x - kOnes * n) & ~x & kHighBits;
  };
  return (any_below(word, 0x20) | any_below(word ^ (kOnes * '"'), 1) |
          any_below(word ^ (kOnes * '\\'), 1)) != 0;
}

// Copies the runs between escapes in one piece.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= sizeof(std::uint64_t) && !word_needs_escape(text.data() + i)) {
      i += sizeof(std::uint64_t);
      continue;
    }
    for (const std::size_t end = std::min(text.size(), i + sizeof(std::uint64_t)); i < end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (must_escape(c)) {
        out.append(text, run_start, i - run_start);
        append_escape(out, c);
        run_start = i + 1;
      }
    }
  }
  out.append(text, run_start);
  out += '"';
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_string(out, *text);
  } else {
    out += "null";
  }
}

void append_optional_u64(std::string& out, const std::optional<std::uint64_t>& number) {
  if (!number) {
    out += "null";
    return;
  }
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
  out.append(digits, end);
}

// Room for the member names and punctuation, plus some for escapes.
std::size_t estimated_size(std::size_t text_size) {
  return text_size + text_size / 16 + 160;
}

std::size_t estimated_size(const Key& key) {
  return estimated_size(key.id.size() + key.private_key.size() + key.owner_name.size() +
                        (key.email ? key.email->size() : 0) + key.key_name.size());
}

std::size_t estimated_size(const KeyMap& map) {
  std::size_t size = 2;
  for (const auto& [key_id, key] : map) {
    size += estimated_size(key) + key_id.size() + 4;
  }
  return size;
}

// One object whose members are the map's entries, each value written by `append_value`.
template <class Map, class AppendValue>
void append_object(std::string& out, const Map& map, AppendValue append_value) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) {
      out += ',';
    }
    first = false;
    append_string(out, name);
    out += ':';
    append_value(out, value);
  }
  out += '}';
}

void append_key_map(std::string& out, const KeyMap& map) {
  append_object(out, map, write_key_json);
}

}  // namespace

void write_key_json(std::string& out, const Key& key) {
  out += R"({"id":)";
  append_string(out, key.id);
  out += R"(,"privateKey":)";
  append_string(out, key.private_key);
  out += R"(,"ownerName":)";
  append_string(out, key.owner_name);
  out += R"(,"email":)";
  append_optional_string(out, key.email);
  out += R"(,"keyName":)";
  append_string(out, key.key_name);
  out += R"(,"expiresAt":)";
  append_optional_u64(out, key.expires_at);
  out += '}';
}

std::string write_key_map_json(const KeyMap& map) {
  std::string out;
  out.reserve(estimated_size(map));
  append_key_map(out, map);
  return out;
}

std::string write_key_maps_json(const KeyMaps& maps) {
  std::size_t size = 2;
  for (const auto& [uid, map] : maps) {
    size += estimated_size(map) + uid.size() + 4;
  }
  std::string out;
  out.reserve(size);
  append_object(out, maps, append_key_map);
  return out;
}

std::string write_key_address_json(const KeyAddress& address) {
  std::string out;
  out.reserve(estimated_size(address.key_id.size() + address.public_key.size() +
                             address.owner_name.size() +
                             (address.email ? address.email->size() : 0) +
                             address.display_name.size() + address.description.size()));
  out += R"({"keyId":)";
  append_string(out, address.key_id);
  out += R"(,"publicKey":)";
  append_string(out, address.public_key);
  out += R"(,"ownerName":)";
  append_string(out, address.owner_name);
  out += R"(,"email":)";
  append_optional_string(out, address.email);
  out += R"(,"displayName":)";
  append_string(out, address.display_name);
  out += R"(,"expiresAt":)";
  append_optional_u64(out, address.expires_at);
  out += R"(,"description":)";
  append_string(out, address.description);
  out += '}';
  return out;
}

}  // namespace vq
