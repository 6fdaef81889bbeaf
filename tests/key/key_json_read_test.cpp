#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "key/key_json.hpp"

namespace vq {
namespace {

// One `Key` text read the three ways a key reaches the back end: as an already parsed argument,
// inside the key list file, and inside a recovery file.
Result<Key, std::string> read_as_value(std::string_view key_text) {
  return read_key_from_value(nlohmann::json::parse(key_text));
}

Result<Key, std::string> read_in_key_list(std::string_view key_text) {
  auto maps = read_key_maps_from_slice(R"({"uid":{"k":)" + std::string(key_text) + "}}");
  if (!maps) {
    return Err{maps.error()};
  }
  return maps->at("uid").at("k");
}

Result<Key, std::string> read_in_recovery_file(std::string_view key_text) {
  std::istringstream in(R"({"k":)" + std::string(key_text) + "}");
  auto map = read_key_map_from_reader(in);
  if (!map) {
    return Err{map.error()};
  }
  return map->at("k");
}

struct Reader {
  const char* name;
  Result<Key, std::string> (*read)(std::string_view);
};

const std::vector<Reader> kAllReaders = {
    {"value", read_as_value},
    {"key list", read_in_key_list},
    {"recovery file", read_in_recovery_file},
};
const std::vector<Reader> kTextReaders = {kAllReaders[1], kAllReaders[2]};

TEST(KeyJsonReadTest, AcceptsEveryFormOfAKey) {
  const Key full{.id = "1",
                 .private_key = "-----BEGIN PRIVATE KEY-----\nMII/\n",
                 .owner_name = "Zoë",
                 .email = "z@x",
                 .key_name = "main",
                 .expires_at = 5};
  const Key bare{.id = "1",
                 .private_key = "pk",
                 .owner_name = "o",
                 .email = std::nullopt,
                 .key_name = "n",
                 .expires_at = std::nullopt};
  Key empty_email = bare;
  empty_email.email = "";
  Key never_expires = bare;
  never_expires.expires_at = 0;
  Key latest = bare;
  latest.expires_at = 18446744073709551615u;

  struct Case {
    const char* text;
    Key expected;
  };
  const std::vector<Case> cases = {
      {R"({"id":"1","privateKey":"-----BEGIN PRIVATE KEY-----\nMII\/\n","ownerName":"Zo\u00eb",)"
       R"("email":"z@x","keyName":"main","expiresAt":5})",
       full},
      {R"({"expiresAt":5,"keyName":"main","email":"z@x","ownerName":"Zoë",)"
       R"("privateKey":"-----BEGIN PRIVATE KEY-----\nMII/\n","id":"1"})",
       full},
      {R"(["1","-----BEGIN PRIVATE KEY-----\nMII/\n","Zoë","z@x","main",5])", full},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n"})", bare},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","email":null,"keyName":"n",)"
       R"("expiresAt":null})",
       bare},
      {R"(["1","pk","o",null,"n",null])", bare},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","email":"","keyName":"n"})", empty_email},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":0})",
       never_expires},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n",)"
       R"("expiresAt":18446744073709551615})",
       latest},
      // Members that name no field are skipped whatever they hold, even field names inside.
      {R"({"ID":7,"Email":"x","note":{"id":null,"deep":[1,{"keyName":[]},[[]],{}]},"id":"1",)"
       R"("privateKey":"pk","list":[{"id":1},null,true,-0,1.5e3],"ownerName":"o",)"
       R"("keyName":"n","expiresat":-1,"x":{},"y":[]})",
       bare},
  };
  for (const Case& c : cases) {
    for (const Reader& reader : kAllReaders) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.text);
      const auto key = reader.read(c.text);
      ASSERT_TRUE(key) << key.error();
      EXPECT_EQ(*key, c.expected);
    }
  }
}

TEST(KeyJsonReadTest, FailsWithTheTextOfTheFirstBrokenRule) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"{}", "missing field `id`"},
      {R"({"ID":"1","privateKey":"pk","ownerName":"o","keyName":"n"})", "missing field `id`"},
      {R"({"id":"1","ownerName":"o","keyName":"n"})", "missing field `privateKey`"},
      {R"({"id":"1","privateKey":"pk","keyName":"n"})", "missing field `ownerName`"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","email":"e","expiresAt":1})",
       "missing field `keyName`"},
      {R"({"id":null,"privateKey":"pk","ownerName":"o","keyName":"n"})",
       "invalid type: null, expected a string"},
      {R"({"id":"1","privateKey":true,"ownerName":"o","keyName":"n"})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":5,"keyName":"n"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":-5,"keyName":"n"})",
       "invalid type: integer `-5`, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":["n"]})",
       "invalid type: sequence, expected a string"},
      {R"({"id":{"v":"1"},"privateKey":"pk","ownerName":"o","keyName":"n"})",
       "invalid type: map, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","email":1.5,"keyName":"n"})",
       "invalid type: floating point `1.5`, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","email":false,"keyName":"n"})",
       "invalid type: boolean `false`, expected a string"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n",)"
       R"("expiresAt":-9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":1e3})",
       "invalid type: floating point `1000.0`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":5.0})",
       "invalid type: floating point `5.0`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n",)"
       R"("expiresAt":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":-0})",
       "invalid type: floating point `-0.0`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":"5"})",
       R"(invalid type: string "5", expected u64)"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":"a\"b\\c\n"})",
       R"(invalid type: string "a\"b\\c\n", expected u64)"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":true})",
       "invalid type: boolean `true`, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":[5]})",
       "invalid type: sequence, expected u64"},
      {R"({"id":"1","privateKey":"pk","ownerName":"o","keyName":"n","expiresAt":{}})",
       "invalid type: map, expected u64"},
      // A broken value is reported before the missing fields are looked for.
      {R"({"expiresAt":-1,"privateKey":"pk"})", "invalid value: integer `-1`, expected u64"},
      {"null", "invalid type: null, expected struct Key"},
      {"true", "invalid type: boolean `true`, expected struct Key"},
      {"5", "invalid type: integer `5`, expected struct Key"},
      {R"("abc")", R"(invalid type: string "abc", expected struct Key)"},
      {"[]", "invalid length 0, expected struct Key with 6 elements"},
      {R"(["1","pk","o",null,"n"])", "invalid length 5, expected struct Key with 6 elements"},
      {R"(["1","pk","o"])", "invalid length 3, expected struct Key with 6 elements"},
      // The elements are checked in order before the length.
      {R"(["1",null,"o"])", "invalid type: null, expected a string"},
      {R"(["1","pk","o",null,"n",-1])", "invalid value: integer `-1`, expected u64"},
      {R"(["1","pk","o",null,"n",{}])", "invalid type: map, expected u64"},
  };
  for (const Case& c : cases) {
    for (const Reader& reader : kAllReaders) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.text);
      const auto key = reader.read(c.text);
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error(), c.error);
    }
  }
}

TEST(KeyJsonReadTest, RepeatedFieldFailsInTextButParsedValueKeepsTheLaterOne) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"id":"1","privateKey":"a","ownerName":"o","keyName":"n","privateKey":"b"})",
       "duplicate field `privateKey`"},
      {R"({"id":"1","privateKey":"b","privateKey":"b","ownerName":"o","keyName":"n"})",
       "duplicate field `privateKey`"},
      {R"({"id":"1","privateKey":"b","ownerName":"o","email":null,"email":null,"keyName":"n"})",
       "duplicate field `email`"},
      // Reported at once, before the rest of the object is read.
      {R"({"id":"1","id":"1","expiresAt":-1})", "duplicate field `id`"},
  };
  for (const auto& [text, error] : cases) {
    for (const Reader& reader : kTextReaders) {
      SCOPED_TRACE(std::string(reader.name) + ": " + text);
      const auto key = reader.read(text);
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error(), error);
    }
  }

  const auto parsed = read_as_value(cases[0].first);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->private_key, "b");
}

TEST(KeyJsonReadTest, ArrayWithMoreThanSixElementsFails) {
  const char* seven = R"(["1","pk","o",null,"n",null,"extra"])";
  const auto parsed = read_as_value(seven);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "invalid length 7, expected fewer elements in array");

  for (const Reader& reader : kTextReaders) {
    SCOPED_TRACE(reader.name);
    EXPECT_FALSE(reader.read(seven));
    EXPECT_FALSE(reader.read(R"(["1","pk","o",null,"n",null,[]])"));
  }
}

// A value built in code holds small numbers as signed; only a signed zero means "-0".
TEST(KeyJsonReadTest, ValueBuiltInCodeTakesPositiveSignedNumbers) {
  nlohmann::json value = {
      {"id", "1"}, {"privateKey", "pk"}, {"ownerName", "o"}, {"keyName", "n"}, {"expiresAt", 5}};
  ASSERT_TRUE(value["expiresAt"].is_number_integer());
  const auto key = read_key_from_value(value);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->expires_at, 5u);

  value["expiresAt"] = -7;
  EXPECT_EQ(read_key_from_value(value).error(), "invalid value: integer `-7`, expected u64");
}

}  // namespace
}  // namespace vq
