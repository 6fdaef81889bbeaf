// Version order and reading the update feed's manifest.

#include <gtest/gtest.h>

#include "shell/updater/manifest.hpp"
#include "shell/updater/semver.hpp"

namespace vq::shell::updater {
namespace {

Version v(const char* text) {
  auto version = parse_version(text);
  EXPECT_TRUE(version) << text;
  return version ? *version : Version{};
}

TEST(SemanticVersion, PrecedenceFollowsTheRules) {
  // Each is lower than the next.
  const char* ascending[] = {
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.1.4-rc.1",
      "1.1.4",
      "1.1.5-0",
      "1.1.5-1",
      "1.1.5-10",
      "1.1.5-1a",
      "1.1.5",
      "1.1.10",
      "1.2.0",
      "2.0.0",
      "10.0.0",
      "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(precedence(v(ascending[i]), v(ascending[i + 1])) < 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(precedence(v(ascending[i + 1]), v(ascending[i])) > 0);
  }
  EXPECT_TRUE(precedence(v("1.1.4+build.7"), v("1.1.4")) == 0) << "build metadata has no order";
  EXPECT_TRUE(precedence(v("v1.1.5"), v("1.1.5")) == 0);
}

TEST(SemanticVersion, MalformedVersionsAreRefused) {
  for (const char* text : {"", "1", "1.1", "1.1.4.0", "01.1.4", "1.01.4", "1.1.04", "1.1.4-",
                           "1.1.4-01", "1.1.4-a..b", "1.1.4+", "1.1.4+a_b", "1.1.4-ß", "a.b.c",
                           " 1.1.4", "1.1.4 ", "18446744073709551616.0.0", "vv1.1.4"}) {
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
  EXPECT_EQ(parse_version("1.1").error(), "invalid semantic version \"1.1\"");
}

TEST(SemanticVersion, TextRoundTrip) {
  for (const char* text : {"1.1.4", "1.2.3-rc.1", "1.2.3-rc.1+build.5", "0.0.1+x"}) {
    EXPECT_EQ(version_text(v(text)), text);
  }
  EXPECT_EQ(version_text(version_of(SemanticVersion{1, 1, 4, "beta.2", "git"})),
            "1.1.4-beta.2+git");
}

TEST(Manifest, OffersOnlyNewerReleasesForThisTarget) {
  const Version running = v("1.1.4");
  const struct {
    const char* name;
    const char* manifest;
    std::optional<std::string> url;  // of the offered release; nothing: no update
    std::optional<std::string> error;
  } cases[] = {
      {"newer with a platform entry",
       R"({"version":"1.1.5","notes":"n","pub_date":"2025-01-02T03:04:05Z","platforms":{
           "windows-x86_64":{"url":"https://x/w.exe","signature":"w"},
           "linux-x86_64":{"url":"https://x/l.run","signature":"s"}}})",
       "https://x/l.run", std::nullopt},
      {"top-level url and signature",
       R"({"version":"2.0.0","url":"https://x/top","signature":"s"})", "https://x/top",
       std::nullopt},
      {"same version", R"({"version":"1.1.4","platforms":{}})", std::nullopt, std::nullopt},
      {"older version", R"({"version":"1.0.9"})", std::nullopt, std::nullopt},
      {"pre-release of the running version", R"({"version":"1.1.4-rc.1"})", std::nullopt,
       std::nullopt},
      {"pre-release of the next one",
       R"({"version":"1.1.5-rc.1","url":"https://x/rc","signature":"s"})", "https://x/rc",
       std::nullopt},
      {"newer without this target",
       R"({"version":"1.1.5","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       std::nullopt, "the update manifest has no entry for the target linux-x86_64"},
      {"newer without any entry", R"({"version":"1.1.5"})", std::nullopt,
       "the update manifest has no url and signature for the target linux-x86_64"},
      {"entry without signature", R"({"version":"1.1.5","platforms":{"linux-x86_64":{"url":"u"}}})",
       std::nullopt, "the update manifest has no url and signature for the target linux-x86_64"},
      {"not JSON", "<html>", std::nullopt, "the update manifest is not a JSON object"},
      {"no version", R"({"platforms":{}})", std::nullopt, "the update manifest has no version"},
      {"bad version", R"({"version":"1.1"})", std::nullopt,
       "the update manifest's version: invalid semantic version \"1.1\""},
      {"numeric version", R"({"version":115})", std::nullopt,
       "the update manifest's version is not a string"},
      {"bad date", R"({"version":"1.1.5","pub_date":"yesterday","url":"u","signature":"s"})",
       std::nullopt, "the update manifest's pub_date is not an RFC 3339 date: yesterday"},
      {"date without offset",
       R"({"version":"1.1.5","pub_date":"2025-01-02T03:04:05","url":"u","signature":"s"})",
       std::nullopt, "the update manifest's pub_date is not an RFC 3339 date: 2025-01-02T03:04:05"},
  };
  for (const auto& c : cases) {
    auto read = read_manifest(c.manifest, running);
    if (c.error) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(read->has_value(), c.url.has_value()) << c.name;
    if (*read && c.url) {
      EXPECT_EQ((*read)->url, *c.url) << c.name;
    }
  }
}

TEST(Manifest, KeepsTheReleaseDetails) {
  auto read =
      read_manifest(R"({"version":"v1.2.0","notes":"修正","pub_date":"2025-06-01T10:00:00+09:00",
      "platforms":{"linux-x86_64":{"url":"https://x/i","signature":"c2ln"}}})",
                    v("1.1.4"));
  ASSERT_TRUE(read && *read);
  const Release& release = **read;
  EXPECT_EQ(release.version_text, "v1.2.0");
  EXPECT_EQ(release.notes, "修正");
  EXPECT_EQ(release.pub_date, "2025-06-01T10:00:00+09:00");
  EXPECT_EQ(release.signature, "c2ln");
}

}  // namespace
}  // namespace vq::shell::updater
