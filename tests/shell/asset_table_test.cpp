#include "shell/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/app_context.hpp"

namespace vq::shell {
namespace {

std::string page_file(const std::string& relative) {
  std::ifstream in(std::string(VQ_TEST_PAGE_DIR) + relative, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

struct ServeCase {
  const char* request;
  const char* served;  // the path of the file that answers
  const char* mime_type;
};

class AssetServing : public ::testing::TestWithParam<ServeCase> {};

TEST_P(AssetServing, AnswersWithTheDecodedFile) {
  const auto context = build_app_context();
  const auto& [request, served, mime_type] = GetParam();
  auto answer = context.assets.serve(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->path, served);
  EXPECT_EQ(answer->mime_type, mime_type);
  EXPECT_EQ(answer->bytes, page_file(served));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetServing,
    ::testing::Values(ServeCase{"/index.html", "/index.html", "text/html"},
                      ServeCase{"/assets/app-1a2b3c.js", "/assets/app-1a2b3c.js",
                                "text/javascript"},
                      // the style sheet itself, not its stored Brotli stream
                      ServeCase{"/assets/app-4d5e6f.css", "/assets/app-4d5e6f.css", "text/css"},
                      // client-side routes and unknown paths load the entry page
                      ServeCase{"/user", "/index.html", "text/html"},
                      ServeCase{"/", "/index.html", "text/html"},
                      ServeCase{"", "/index.html", "text/html"},
                      ServeCase{"/INDEX.HTML", "/index.html", "text/html"},
                      ServeCase{"/assets/app-1a2b3c.js/", "/index.html", "text/html"}));

TEST(AssetTable, StoresCompressedStreams) {
  const auto context = build_app_context();
  const EmbeddedAsset* css = context.assets.find("/assets/app-4d5e6f.css");
  ASSERT_NE(css, nullptr);
  EXPECT_NE(css->brotli, page_file("/assets/app-4d5e6f.css"));
  EXPECT_EQ(css->size, page_file("/assets/app-4d5e6f.css").size());
}

TEST(AssetTable, LeavesOutFilesThatNothingRefersTo) {
  const auto context = build_app_context();
  EXPECT_EQ(context.assets.find("/unused-sample.txt"), nullptr);
  EXPECT_NE(context.assets.find("/index.html"), nullptr);
}

TEST(AssetTable, FindsOnlyExactPaths) {
  const auto context = build_app_context();
  for (const char* near_miss : {"/index.htm", "/index.html?x=1", "index.html", "/index.html\n"}) {
    EXPECT_EQ(context.assets.find(near_miss), nullptr) << near_miss;
  }
}

// Brotli carries no checksum, so only damage that breaks the stream's structure shows.
TEST(BrotliDecode, RefusesBrokenStreams) {
  const auto context = build_app_context();
  const EmbeddedAsset* js = context.assets.find("/assets/app-1a2b3c.js");
  ASSERT_NE(js, nullptr);
  EXPECT_FALSE(brotli_decode("not a brotli stream at all", js->size));
  EXPECT_FALSE(brotli_decode(js->brotli.substr(0, js->brotli.size() - 1), js->size));
  EXPECT_FALSE(brotli_decode(js->brotli, js->size + 1));  // size recorded wrongly
  EXPECT_TRUE(brotli_decode(js->brotli, js->size));
}

}  // namespace
}  // namespace vq::shell
