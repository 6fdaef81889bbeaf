#pragma once

// Reads `KeyMaps` or one `KeyMap` from the events of nlohmann's SAX parser. The parser handles
// tokens, numbers, escapes and UTF-8; this applies the record rules as the events arrive, so a
// text is checked and turned into records in one pass without building a document first.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "key/key.hpp"
#include "key/key_record_rules.hpp"

namespace vq {

class KeyRecordsSax final : public nlohmann::json_sax<nlohmann::json> {
 public:
  enum class Shape { key_maps, key_map };

  explicit KeyRecordsSax(Shape shape) : shape_(shape) {}

  bool null() override;
  bool boolean(bool value) override;
  bool number_integer(number_integer_t value) override;
  bool number_unsigned(number_unsigned_t value) override;
  bool number_float(number_float_t value, const string_t& text) override;
  bool string(string_t& value) override;
  bool binary(binary_t& value) override;
  bool start_object(std::size_t elements) override;
  bool key(string_t& name) override;
  bool end_object() override;
  bool start_array(std::size_t elements) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) override;

  // Why the parse stopped, once sax_parse has returned false.
  const std::string& error() const { return error_; }

  // The records read, once sax_parse has returned true.
  KeyMaps take_key_maps() { return std::move(key_maps_); }
  KeyMap take_key_map() { return std::move(key_map_); }

 private:
  enum class State {
    expect_top,      // the one top-level value, a map
    in_user_list,    // members of `KeyMaps`: uid → `KeyMap`
    expect_key_map,  // the value after a uid
    in_key_map,      // members of `KeyMap`: map key → `Key`
    expect_key,      // the value after a map key
    in_key_object,   // members of a `Key` object
    expect_field,    // the value after a field name
    skipping,        // inside the value of a member that names no field
    in_key_array,    // elements of a `Key` array
    done,
  };

  bool on_value(FoundValue value);
  bool on_open(FoundValue container);
  bool on_close();
  bool on_array_element(FoundValue value);
  bool store_key();
  bool fail(std::string text);

  Shape shape_;
  State state_ = State::expect_top;
  KeyMaps key_maps_;
  KeyMap key_map_;
  std::string uid_;
  std::string key_id_;
  KeyBuilder key_;
  KeyField field_ = KeyField::id;
  std::size_t array_elements_ = 0;
  std::size_t skip_depth_ = 0;
  std::string error_;
};

}  // namespace vq
