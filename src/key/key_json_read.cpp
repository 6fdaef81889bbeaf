#include <algorithm>
#include <exception>
#include <utility>

#include "key/chunked_stream_input.hpp"
#include "key/key_json.hpp"
#include "key/key_record_rules.hpp"
#include "key/key_records_sax.hpp"

namespace vq {
namespace {

// nlohmann skips a byte-order mark at the start without a word.
bool starts_with_byte_order_mark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

constexpr const char* kByteOrderMark = "text starts with a byte-order mark";

// nlohmann takes a NUL byte for the end of the input, so whatever follows one would go
// unchecked. JSON text has no place for a raw NUL, not even inside a string.
constexpr const char* kNulByte = "text holds a NUL byte";

// nlohmann and the standard library may throw (allocation, a stream with exceptions enabled);
// a reader reports that as a failure like any other.
template <class T, class Read>
Result<T, std::string> without_exceptions(Read&& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    return Err{std::string("failed to read key records: ") + e.what()};
  }
}

Result<Key, std::string> read_key_object(const nlohmann::json::object_t& members) {
  KeyBuilder key;
  for (const auto& [name, value] : members) {
    auto field = key.member(name);
    if (!field) {
      return Err{std::move(field).error()};
    }
    if (!*field) {
      continue;
    }
    if (auto set = key.set(**field, found_value_of(value)); !set) {
      return Err{std::move(set).error()};
    }
  }
  return key.finish();
}

Result<Key, std::string> read_key_array(const nlohmann::json::array_t& elements) {
  KeyBuilder key;
  const std::size_t read = std::min(elements.size(), kKeyFieldCount);
  for (std::size_t i = 0; i < read; ++i) {
    if (auto set = key.set(static_cast<KeyField>(i), found_value_of(elements[i])); !set) {
      return Err{std::move(set).error()};
    }
  }
  if (elements.size() < kKeyFieldCount) {
    return Err{too_few_key_elements(elements.size())};
  }
  if (elements.size() > kKeyFieldCount) {
    return Err{too_many_key_elements(elements.size())};
  }
  return key.finish();
}

}  // namespace

Result<Key, std::string> read_key_from_value(const nlohmann::json& value) {
  return without_exceptions<Key>([&]() -> Result<Key, std::string> {
    if (const auto* members = value.get_ptr<const nlohmann::json::object_t*>()) {
      return read_key_object(*members);
    }
    if (const auto* elements = value.get_ptr<const nlohmann::json::array_t*>()) {
      return read_key_array(*elements);
    }
    return Err{invalid_type(found_value_of(value), "struct Key")};
  });
}

Result<KeyMap, std::string> read_key_map_from_reader(std::istream& in) {
  return without_exceptions<KeyMap>([&]() -> Result<KeyMap, std::string> {
    ChunkedStreamInput input(in);
    if (starts_with_byte_order_mark(input.peek())) {
      return Err{std::string(kByteOrderMark)};
    }
    KeyRecordsSax sax(KeyRecordsSax::Shape::key_map);
    const bool parsed = nlohmann::json::sax_parse(input.begin(), input.end(), &sax);
    if (input.read_failed()) {
      return Err{std::string("failed to read the key map stream")};
    }
    if (!parsed) {
      return Err{sax.error()};
    }
    if (input.saw_nul_byte()) {
      return Err{std::string(kNulByte)};
    }
    return sax.take_key_map();
  });
}

Result<KeyMaps, std::string> read_key_maps_from_slice(std::string_view text) {
  return without_exceptions<KeyMaps>([&]() -> Result<KeyMaps, std::string> {
    if (starts_with_byte_order_mark(text)) {
      return Err{std::string(kByteOrderMark)};
    }
    if (text.find('\0') != std::string_view::npos) {
      return Err{std::string(kNulByte)};
    }
    KeyRecordsSax sax(KeyRecordsSax::Shape::key_maps);
    if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &sax)) {
      return Err{sax.error()};
    }
    return sax.take_key_maps();
  });
}

}  // namespace vq
