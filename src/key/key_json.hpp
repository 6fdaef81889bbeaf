#pragma once

// The JSON forms of the key records. Writers produce compact UTF-8 with members in field order
// and null for absent optionals; readers apply one set of record rules and fail with the texts
// a caller may see (for example "missing field `id`").

#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "key/key.hpp"
#include "result.hpp"

namespace vq {

void write_key_json(std::string& out, const Key& key);
std::string write_key_map_json(const KeyMap& map);
std::string write_key_maps_json(const KeyMaps& maps);
std::string write_key_address_json(const KeyAddress& address);

// One `Key` from a value the shell has already parsed (so a repeated member already holds its
// last value). Numbers are taken as nlohmann's parser makes them: a whole number written without
// a sign is unsigned, so a signed zero stands for "-0" and fails like a floating-point value.
Result<Key, std::string> read_key_from_value(const nlohmann::json& value);

// One `KeyMap` from a stream, parsed while it is read through an 8 KiB buffer.
Result<KeyMap, std::string> read_key_map_from_reader(std::istream& in);

// `KeyMaps` from text held whole in memory (the key list file).
Result<KeyMaps, std::string> read_key_maps_from_slice(std::string_view text);

}  // namespace vq
