#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "key/key_json.hpp"

namespace vq {
namespace {

// A private key shaped like a 2048-bit PKCS#8 PEM text (about 1700 bytes); only its size and
// line breaks matter here.
std::string pem_like(int seed) {
  static constexpr std::string_view kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (int line = 0; line < 26; ++line) {
    for (int i = 0; i < 64; ++i) {
      pem += kBase64[static_cast<std::size_t>(seed * 31 + line * 7 + i) % kBase64.size()];
    }
    pem += '\n';
  }
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

Key sample_key(int n) {
  return Key{.id = std::to_string(n),
             .private_key = pem_like(n),
             .owner_name = "Owner " + std::to_string(n),
             .email = n % 2 == 0 ? std::optional<std::string>("o" + std::to_string(n) + "@x")
                                 : std::nullopt,
             .key_name = "key \"" + std::to_string(n) + "\"",
             .expires_at = n % 3 == 0 ? std::optional<std::uint64_t>(n) : std::nullopt};
}

std::string key_text(const Key& key) {
  std::string out;
  write_key_json(out, key);
  return out;
}

Result<KeyMap, std::string> read_map_stream(const std::string& text) {
  std::istringstream in(text);
  return read_key_map_from_reader(in);
}

TEST(KeyJsonFileTest, WrittenMapsReadBackEqual) {
  static constexpr char kOddName[] = "tab\tnul\0quote\"del\x7f漢";
  Key odd = sample_key(3);
  odd.owner_name = std::string(kOddName, sizeof kOddName - 1);
  const KeyMap map = {{"1", sample_key(1)}, {"2", sample_key(2)}, {"not-the-id", odd}};
  const KeyMaps maps = {{"uid-a", map}, {"uid-b", {}}, {"", {{"4", sample_key(4)}}}};

  const auto maps_back = read_key_maps_from_slice(write_key_maps_json(maps));
  ASSERT_TRUE(maps_back) << maps_back.error();
  EXPECT_EQ(*maps_back, maps);

  const auto map_back = read_map_stream(write_key_map_json(map));
  ASSERT_TRUE(map_back) << map_back.error();
  EXPECT_EQ(*map_back, map);

  const auto key_back = read_key_from_value(nlohmann::json::parse(key_text(odd)));
  ASSERT_TRUE(key_back) << key_back.error();
  EXPECT_EQ(*key_back, odd);
}

// The checks on the text around the value, for both file readers; every text here means the
// same as a `KeyMaps` and as a `KeyMap`.
TEST(KeyJsonFileTest, AcceptsOnlyOneObjectWithWhitespaceAroundIt) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"{}", true},
      {" \t\r\n{ \n } \r\n\t ", true},
      {"", false},
      {" \n\t\r ", false},
      {"\xEF\xBB\xBF{}", false},
      {"{}\xEF\xBB\xBF", false},
      {"{", false},
      {"}", false},
      {"{},", false},
      {"{}{}", false},
      {"{} x", false},
      {std::string("{}\0", 3), false},
      {std::string(" {}\n\0garbage", 13), false},
      {std::string("\0{}", 3), false},
      {std::string("{\"a\0\":{}}", 10), false},
      {"{}" + std::string(9000, ' ') + std::string("\0x", 2), false},
      {"{}\v", false},
      {"{}\xC2\xA0", false},
      {"{} // note", false},
      {"/**/{}", false},
      {R"({"a":{},})", false},
      {"{\"\xFF\":{}}", false},
      {"{\"\xC3\":{}}", false},
      {"{\"\xED\xA0\x80\":{}}", false},
      {"{\"\xC0\xAF\":{}}", false},
      {R"({"\ud800":{}})", false},
      {"{\"a\nb\":{}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const auto maps = read_key_maps_from_slice(c.text);
    const auto map = read_map_stream(c.text);
    EXPECT_EQ(maps.has_value(), c.accepted);
    EXPECT_EQ(map.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(maps->empty());
      EXPECT_TRUE(map->empty());
    }
  }
}

TEST(KeyJsonFileTest, AcceptsWhitespaceBetweenEveryToken) {
  const std::string key =
      "{ \"id\" : \"1\" ,\n\t\"privateKey\" : \"pk\" , \"ownerName\":\"o\" ,\r\n \"email\" : "
      "null , \"keyName\" : \"n\" , \"expiresAt\" : 9 , \"x\" : [ 1 , { } ] }";
  const Key expected{.id = "1",
                     .private_key = "pk",
                     .owner_name = "o",
                     .email = std::nullopt,
                     .key_name = "n",
                     .expires_at = 9};

  const auto maps = read_key_maps_from_slice("\n{ \"u\" :\n { \"k\" : " + key + " } }\n");
  ASSERT_TRUE(maps) << maps.error();
  EXPECT_EQ(*maps, (KeyMaps{{"u", {{"k", expected}}}}));

  const auto map = read_map_stream("\n{ \"k\" :\n " + key + "\n}\n");
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(*map, (KeyMap{{"k", expected}}));
}

TEST(KeyJsonFileTest, MapLevelValuesMustBeObjects) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> key_list_cases = {
      {"[]", "invalid type: sequence, expected a map"},
      {"null", "invalid type: null, expected a map"},
      {R"("x")", R"(invalid type: string "x", expected a map)"},
      {R"({"u":5})", "invalid type: integer `5`, expected a map"},
      {R"({"u":[]})", "invalid type: sequence, expected a map"},
      {R"({"u":{"k":"x"}})", R"(invalid type: string "x", expected struct Key)"},
  };
  for (const Case& c : key_list_cases) {
    SCOPED_TRACE(c.text);
    const auto maps = read_key_maps_from_slice(c.text);
    ASSERT_FALSE(maps);
    EXPECT_EQ(maps.error(), c.error);
  }

  const std::vector<Case> recovery_cases = {
      {"[]", "invalid type: sequence, expected a map"},
      {"1.5", "invalid type: floating point `1.5`, expected a map"},
      {R"({"k":true})", "invalid type: boolean `true`, expected struct Key"},
  };
  for (const Case& c : recovery_cases) {
    SCOPED_TRACE(c.text);
    const auto map = read_map_stream(c.text);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error(), c.error);
  }
}

TEST(KeyJsonFileTest, RepeatedMapMemberKeepsTheLaterValue) {
  const Key first = sample_key(1);
  const Key second = sample_key(2);

  const auto maps = read_key_maps_from_slice(R"({"u":{"a":)" + key_text(first) + R"(},"v":{},)" +
                                             R"("u":{"b":)" + key_text(second) + "}}");
  ASSERT_TRUE(maps) << maps.error();
  EXPECT_EQ(*maps, (KeyMaps{{"u", {{"b", second}}}, {"v", {}}}));

  const auto map =
      read_map_stream(R"({"k":)" + key_text(first) + R"(,"k":)" + key_text(second) + "}");
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(*map, (KeyMap{{"k", second}}));

  // The earlier value is still read, and a broken one fails the whole map.
  EXPECT_FALSE(read_map_stream(R"({"k":{"id":null},"k":)" + key_text(second) + "}"));
}

TEST(KeyJsonFileTest, MapKeyIsTheMemberNameEvenWhenItDiffersFromTheId) {
  const Key key = sample_key(7);
  const auto maps = read_key_maps_from_slice(R"({"u":{"other":)" + key_text(key) + "}}");
  ASSERT_TRUE(maps) << maps.error();
  EXPECT_EQ(maps->at("u").at("other"), key);

  const auto map = read_map_stream(R"({"other":)" + key_text(key) + "}");
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(map->at("other"), key);
}

TEST(KeyJsonFileTest, StreamReaderReadsAMapManyBuffersLong) {
  KeyMap map;
  for (int n = 0; n < 200; ++n) {
    map.emplace("key-" + std::to_string(n), sample_key(n));
  }
  const std::string text = write_key_map_json(map);
  ASSERT_GT(text.size(), 40u * 8192u);

  const auto back = read_map_stream(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, map);
}

TEST(KeyJsonFileTest, StreamReaderStopsAtTheChunkThatFails) {
  std::istringstream in(R"({"k":5})" + std::string(100000, ' '));
  EXPECT_FALSE(read_key_map_from_reader(in));
  EXPECT_LE(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(8192));
}

// Serves `text`, then fails every read after it.
class FailingStreamBuf : public std::streambuf {
 public:
  explicit FailingStreamBuf(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device went away"); }

 private:
  std::string text_;
};

TEST(KeyJsonFileTest, StreamReadErrorFailsTheRead) {
  struct Case {
    std::string text;
    bool throwing_stream;
  };
  const std::string whole_map = R"({"k":)" + key_text(sample_key(1)) + "}";
  const std::vector<Case> cases = {
      {whole_map.substr(0, 40), false},
      {whole_map, false},
      {whole_map, true},
      {whole_map + std::string(20000, ' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + (c.throwing_stream ? " throwing" : ""));
    FailingStreamBuf buffer(c.text);
    std::istream in(&buffer);
    if (c.throwing_stream) {
      in.exceptions(std::ios::badbit);
    }
    EXPECT_FALSE(read_key_map_from_reader(in));
  }
}

}  // namespace
}  // namespace vq
