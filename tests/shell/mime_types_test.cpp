#include "shell/mime_types.hpp"

#include <gtest/gtest.h>

namespace vq::shell {
namespace {

TEST(MimeTypes, FollowTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-C4QznbPk.js", "text/javascript"},
      {"/assets/index-DEwA1u3n.css", "text/css"},
      {"/velquist_logoTex_jpt-ligh_0.5k.png", "image/png"},  // dots inside the name
      {"/logo.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/module.mjs", "text/javascript"},
      {"/no-extension", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(mime_type_for(path), type) << path;
  }
}

}  // namespace
}  // namespace vq::shell
