#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key/key_json.hpp"

namespace vq {
namespace {

std::string key_text(const Key& key) {
  std::string out;
  write_key_json(out, key);
  return out;
}

TEST(KeyJsonWriteTest, WritesKeyMembersInFieldOrderOnOneLine) {
  const Key key{.id = "42",
                .private_key = "pk",
                .owner_name = "Ann",
                .email = "ann@example.com",
                .key_name = "main",
                .expires_at = 1700000000};
  EXPECT_EQ(key_text(key),
            R"({"id":"42","privateKey":"pk","ownerName":"Ann","email":"ann@example.com",)"
            R"("keyName":"main","expiresAt":1700000000})");
}

TEST(KeyJsonWriteTest, WritesAbsentOptionalsAsNullAndEmptyEmailAsString) {
  const Key absent{.id = "1",
                   .private_key = "p",
                   .owner_name = "o",
                   .email = std::nullopt,
                   .key_name = "k",
                   .expires_at = std::nullopt};
  EXPECT_EQ(key_text(absent),
            R"({"id":"1","privateKey":"p","ownerName":"o","email":null,"keyName":"k",)"
            R"("expiresAt":null})");

  Key empty_email = absent;
  empty_email.email = "";
  empty_email.expires_at = 0;
  EXPECT_EQ(key_text(empty_email),
            R"({"id":"1","privateKey":"p","ownerName":"o","email":"","keyName":"k",)"
            R"("expiresAt":0})");

  Key latest = absent;
  latest.expires_at = 18446744073709551615u;
  EXPECT_NE(key_text(latest).find(R"("expiresAt":18446744073709551615})"), std::string::npos);
}

TEST(KeyJsonWriteTest, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n",
       R"("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"del\x7f", "\"del\x7f\""},
      {"a/b</c>", R"("a/b</c>")"},
      {"Zoë 漢字 🔑", R"("Zoë 漢字 🔑")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const Key key{.id = "1",
                  .private_key = "p",
                  .owner_name = c.text,
                  .email = std::nullopt,
                  .key_name = "k",
                  .expires_at = std::nullopt};
    EXPECT_EQ(key_text(key), R"({"id":"1","privateKey":"p","ownerName":)" + c.written +
                                 R"(,"email":null,"keyName":"k","expiresAt":null})");
  }
}

// Long texts are scanned several bytes at a time, so every position within a run matters, and
// so do the bytes next to the ones that need escaping.
TEST(KeyJsonWriteTest, EscapesAtEveryPositionOfALongText) {
  struct Case {
    std::string piece;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"\"", R"(\")"},
      {"\\", R"(\\)"},
      {"\n", R"(\n)"},
      {"\x1f", R"(\u001f)"},
      {std::string(1, '\0'), R"(\u0000)"},
      {" ", " "},
      {"!", "!"},
      {"#", "#"},
      {"[", "["},
      {"]", "]"},
      {"\x7f", "\x7f"},
      {"¢", "¢"},
      {"\xDC\x80", "\xDC\x80"},
      {"\xFF", "\xFF"},
  };
  const std::string filler = "ABCDEFGHIJKLMNOPQRSTUVWX";
  for (const Case& c : cases) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      SCOPED_TRACE(c.written + " at " + std::to_string(at));
      const std::string before = filler.substr(0, at);
      const std::string after = filler.substr(at);
      const KeyAddress address{.key_id = before + c.piece + after,
                               .public_key = "",
                               .owner_name = "",
                               .email = std::nullopt,
                               .display_name = "",
                               .expires_at = std::nullopt,
                               .description = ""};
      const std::string text = write_key_address_json(address);
      EXPECT_EQ(text.substr(0, text.find(R"(,"publicKey")")),
                R"({"keyId":")" + before + c.written + after + '"');
    }
  }
}

TEST(KeyJsonWriteTest, WritesKeyAddressMembersInFieldOrder) {
  const KeyAddress full{.key_id = "42",
                        .public_key = "-----BEGIN PUBLIC KEY-----\nMIIB\n",
                        .owner_name = "Ann",
                        .email = "ann@example.com",
                        .display_name = "Ann \"A\"",
                        .expires_at = 7,
                        .description = "work"};
  EXPECT_EQ(write_key_address_json(full),
            R"({"keyId":"42","publicKey":"-----BEGIN PUBLIC KEY-----\nMIIB\n","ownerName":"Ann",)"
            R"("email":"ann@example.com","displayName":"Ann \"A\"","expiresAt":7,)"
            R"("description":"work"})");

  const KeyAddress bare{.key_id = "42",
                        .public_key = "pub",
                        .owner_name = "Ann",
                        .email = std::nullopt,
                        .display_name = "",
                        .expires_at = std::nullopt,
                        .description = ""};
  EXPECT_EQ(write_key_address_json(bare),
            R"({"keyId":"42","publicKey":"pub","ownerName":"Ann","email":null,"displayName":"",)"
            R"("expiresAt":null,"description":""})");
}

TEST(KeyJsonWriteTest, WritesMapsAsObjectsOfTheirMembers) {
  const auto plain_key = [](std::string id) {
    return Key{.id = std::move(id),
               .private_key = "p",
               .owner_name = "o",
               .email = std::nullopt,
               .key_name = "k",
               .expires_at = std::nullopt};
  };
  const Key one = plain_key("1");
  const std::string one_text = key_text(one);

  EXPECT_EQ(write_key_map_json({}), "{}");
  EXPECT_EQ(write_key_maps_json({}), "{}");
  EXPECT_EQ(write_key_map_json(KeyMap{{"other\n", one}}), R"({"other\n":)" + one_text + "}");
  EXPECT_EQ(write_key_maps_json(KeyMaps{{"uid", {}}}), R"({"uid":{}})");
  EXPECT_EQ(write_key_maps_json(KeyMaps{{"uid", {{"1", one}}}}),
            R"({"uid":{"1":)" + one_text + "}}");

  // Members come in the map's own order, whichever that is.
  const Key two = plain_key("2");
  const std::string two_text = key_text(two);
  const std::string both = write_key_map_json(KeyMap{{"1", one}, {"2", two}});
  EXPECT_TRUE(both == R"({"1":)" + one_text + R"(,"2":)" + two_text + "}" ||
              both == R"({"2":)" + two_text + R"(,"1":)" + one_text + "}")
      << both;
}

}  // namespace
}  // namespace vq
