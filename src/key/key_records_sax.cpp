#include "key/key_records_sax.hpp"

#include <utility>

namespace vq {
namespace {

// The parser guarantees well-formed JSON, so an event that the state cannot take never comes.
constexpr const char* kUnexpectedEvent = "unexpected JSON structure";

}  // namespace

bool KeyRecordsSax::null() {
  return on_value(JsonNull{});
}

bool KeyRecordsSax::boolean(bool value) {
  return on_value(value);
}

bool KeyRecordsSax::number_integer(number_integer_t value) {
  return on_value(found_signed_integer(value));
}

bool KeyRecordsSax::number_unsigned(number_unsigned_t value) {
  return on_value(FoundValue(std::in_place_type<std::uint64_t>, value));
}

bool KeyRecordsSax::number_float(number_float_t value, const string_t&) {
  return on_value(FoundValue(std::in_place_type<double>, value));
}

bool KeyRecordsSax::string(string_t& value) {
  return on_value(FoundValue(std::in_place_type<std::string>, std::move(value)));
}

bool KeyRecordsSax::binary(binary_t&) {
  return on_value(JsonOther{"byte array"});
}

bool KeyRecordsSax::start_object(std::size_t) {
  return on_open(JsonMap{});
}

bool KeyRecordsSax::start_array(std::size_t) {
  return on_open(JsonSequence{});
}

bool KeyRecordsSax::end_object() {
  return on_close();
}

bool KeyRecordsSax::end_array() {
  return on_close();
}

bool KeyRecordsSax::key(string_t& name) {
  switch (state_) {
    case State::in_user_list:
      uid_ = std::move(name);
      state_ = State::expect_key_map;
      return true;
    case State::in_key_map:
      key_id_ = std::move(name);
      state_ = State::expect_key;
      return true;
    case State::in_key_object: {
      auto field = key_.member(name);
      if (!field) {
        return fail(std::move(field).error());
      }
      if (*field) {
        field_ = **field;
        state_ = State::expect_field;
      } else {
        skip_depth_ = 0;
        state_ = State::skipping;
      }
      return true;
    }
    case State::skipping:
      return true;
    default:
      return fail(kUnexpectedEvent);
  }
}

bool KeyRecordsSax::parse_error(std::size_t position, const std::string&,
                                const nlohmann::json::exception&) {
  // The parser's own message quotes the text it stopped at, which may be part of a private key.
  return fail("malformed JSON at byte " + std::to_string(position));
}

bool KeyRecordsSax::on_value(FoundValue value) {
  switch (state_) {
    case State::expect_top:
    case State::expect_key_map:
      return fail(invalid_type(value, "a map"));
    case State::expect_key:
      return fail(invalid_type(value, "struct Key"));
    case State::expect_field: {
      auto set = key_.set(field_, std::move(value));
      if (!set) {
        return fail(std::move(set).error());
      }
      state_ = State::in_key_object;
      return true;
    }
    case State::skipping:
      if (skip_depth_ == 0) {
        state_ = State::in_key_object;
      }
      return true;
    case State::in_key_array:
      return on_array_element(std::move(value));
    default:
      return fail(kUnexpectedEvent);
  }
}

bool KeyRecordsSax::on_open(FoundValue container) {
  const bool is_object = std::holds_alternative<JsonMap>(container);
  switch (state_) {
    case State::expect_top:
      if (!is_object) {
        return fail(invalid_type(container, "a map"));
      }
      state_ = shape_ == Shape::key_maps ? State::in_user_list : State::in_key_map;
      return true;
    case State::expect_key_map:
      if (!is_object) {
        return fail(invalid_type(container, "a map"));
      }
      key_map_.clear();
      state_ = State::in_key_map;
      return true;
    case State::expect_key:
      key_ = KeyBuilder{};
      array_elements_ = 0;
      state_ = is_object ? State::in_key_object : State::in_key_array;
      return true;
    case State::skipping:
      ++skip_depth_;
      return true;
    // A container where a field value is wanted fails on its kind alone.
    case State::expect_field:
    case State::in_key_array:
      return on_value(std::move(container));
    default:
      return fail(kUnexpectedEvent);
  }
}

bool KeyRecordsSax::on_close() {
  switch (state_) {
    case State::in_user_list:
      state_ = State::done;
      return true;
    case State::in_key_map:
      if (shape_ == Shape::key_map) {
        state_ = State::done;
        return true;
      }
      // A repeated uid keeps its later map.
      key_maps_.insert_or_assign(std::move(uid_), std::move(key_map_));
      state_ = State::in_user_list;
      return true;
    case State::in_key_object:
      return store_key();
    case State::in_key_array:
      if (array_elements_ < kKeyFieldCount) {
        return fail(too_few_key_elements(array_elements_));
      }
      return store_key();
    case State::skipping:
      if (--skip_depth_ == 0) {
        state_ = State::in_key_object;
      }
      return true;
    default:
      return fail(kUnexpectedEvent);
  }
}

bool KeyRecordsSax::on_array_element(FoundValue value) {
  // The full length is not known yet, and the elements after the sixth are not read.
  if (array_elements_ == kKeyFieldCount) {
    return fail("more than 6 elements in array, expected struct Key");
  }
  auto set = key_.set(static_cast<KeyField>(array_elements_), std::move(value));
  if (!set) {
    return fail(std::move(set).error());
  }
  ++array_elements_;
  return true;
}

bool KeyRecordsSax::store_key() {
  auto key = key_.finish();
  if (!key) {
    return fail(std::move(key).error());
  }
  // A repeated map key keeps its later key.
  key_map_.insert_or_assign(std::move(key_id_), std::move(key).value());
  state_ = State::in_key_map;
  return true;
}

bool KeyRecordsSax::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

}  // namespace vq
