// The fixed locked files of tests/vectors/locked_data, read as their manifests say: one row per
// file and key, through the whole-buffer operations and through the streaming engine in pieces,
// also with each of its reads failing. Most were written by another
// program, so a change made alike to the writer and the reader here still fails these rows.
// A new file with its manifest needs no code here.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "crypto.hpp"
#include "pem.hpp"
#include "streaming.hpp"
#include "support.hpp"

namespace crypto {
namespace {

namespace fs = std::filesystem;

const fs::path kVectors = VQ_LOCKED_DATA_VECTORS;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One file read with one key alone.
struct Row {
  std::string vector;
  int version = 0;
  std::optional<std::string> plain_sha256;
  std::string key;
  std::string expected;  // "opens", or the name of the failure's kind
  std::string problem;   // what is wrong with the manifest, if anything
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.vector << ".vqst with " << row.key << ".pem";
}

// A manifest: `version=1|2`, `plain_sha256=<hex>` when a key opens the file, and one
// `key.<name>=opens|<kind>` per key; `#` starts a comment line.
std::vector<Row> rows_of(const fs::path& manifest) {
  Row common;
  common.vector = manifest.stem().string();
  std::map<std::string, std::string> keys;
  std::istringstream lines(read_file(manifest));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    const auto equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (name == "version" && (value == "1" || value == "2")) {
      common.version = value == "1" ? 1 : 2;
    } else if (name == "plain_sha256") {
      common.plain_sha256 = value;
    } else if (name.starts_with("key.") && !value.empty()) {
      keys[name.substr(4)] = value;
    } else {
      common.problem = "cannot read the line \"" + line + "\"";
    }
  }
  if (common.version == 0 || keys.empty()) {
    common.problem = "no version or no key";
  }
  std::vector<Row> rows;
  for (const auto& [key, expected] : keys) {
    Row row = common;
    row.key = key;
    row.expected = expected;
    if (expected == "opens" && !row.plain_sha256) {
      row.problem = "opens, but no plain_sha256";
    }
    rows.push_back(row);
  }
  if (rows.empty()) {
    rows.push_back(common);
  }
  return rows;
}

std::vector<fs::path> files_with_extension(const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kVectors)) {
    if (entry.path().extension() == extension) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Row> all_rows() {
  std::vector<Row> rows;
  for (const fs::path& manifest : files_with_extension(".manifest")) {
    const auto more = rows_of(manifest);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

std::string sha256_hex(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// "opens", or the name of the failure's kind.
template <class T>
std::string outcome_of(const CryptoResult<T>& result) {
  if (!result) {
    std::ostringstream kind;
    kind << result.error().kind;
    return kind.str();
  }
  return "opens";
}

// The data in memory, its reads counted; the read numbered `failing_read` (from 0) fails.
class CountedSource final : public LockedSource {
 public:
  CountedSource(const Bytes& bytes, std::optional<int> failing_read)
      : memory_(bytes), failing_read_(failing_read) {}
  std::uint64_t size() const override { return memory_.size(); }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return reads_++ != failing_read_ && memory_.read_at(offset, out);
  }
  int reads() const { return reads_; }

 private:
  MemorySource memory_;
  std::optional<int> failing_read_;
  mutable int reads_ = 0;
};

// The ciphertext opened in pieces of an odd size, so that no piece lines up with a GCM block.
CryptoResult<Bytes> open_in_pieces(const LockedSource& source, OpeningStream& opening) {
  Bytes plain(opening.ciphertext_size());
  constexpr std::size_t kPiece = 1000;
  for (std::size_t at = 0; at < plain.size(); at += kPiece) {
    const auto piece = std::span(plain).subspan(at, std::min(kPiece, plain.size() - at));
    if (!source.read_at(opening.ciphertext_offset() + at, piece)) {
      return vq::Err{CryptoError{CryptoErrorKind::Read, "the source cannot be read"}};
    }
    if (auto opened = opening.open(piece); !opened) {
      return vq::Err{std::move(opened.error())};
    }
  }
  if (auto finished = opening.finish(); !finished) {
    return vq::Err{std::move(finished.error())};
  }
  return plain;
}

// The streaming reader, with the whole-buffer reader's outcome when no content key opens the data:
// version 2 fails then with Decrypt, version 1 reports the failing step.
CryptoResult<Bytes> open_streamed(const LockedSource& source, int version,
                                  const std::string& text) {
  auto key = parse_private_key(text);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  if (version == 1) {
    auto opening = open_legacy(source, key->get());
    if (!opening) {
      return vq::Err{std::move(opening.error())};
    }
    return open_in_pieces(source, *opening);
  }
  auto layout = read_v2_layout(source);
  if (!layout) {
    return vq::Err{std::move(layout.error())};
  }
  auto body = parse_locked_body(source, layout->body_offset, modulus_size(key->get()),
                                layout->header.key_num);
  if (!body) {
    return vq::Err{std::move(body.error())};
  }
  auto opening = first_opening(source, *body, key->get());
  if (!opening) {
    return vq::Err{std::move(opening.error())};
  }
  auto plain = *opening ? open_in_pieces(source, **opening)
                        : CryptoResult<Bytes>(vq::Err{CryptoError{CryptoErrorKind::Aead, ""}});
  if (!plain && plain.error().kind == CryptoErrorKind::Aead) {
    return vq::Err{CryptoError{CryptoErrorKind::Decrypt, "no private key opens the data"}};
  }
  return plain;
}

class LockedDataVectors : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetParam().problem, "");
    const std::string file = read_file(kVectors / (GetParam().vector + ".vqst"));
    data_.assign(file.begin(), file.end());
    key_ = read_file(kVectors / (GetParam().key + ".pem"));
    ASSERT_NE(key_, "") << "no key file " << GetParam().key << ".pem";
  }

  // The outcome, the hash of the plain bytes when it opens.
  template <class T>
  void expect_outcome(const CryptoResult<T>& result) {
    const Row& row = GetParam();
    ASSERT_EQ(outcome_of(result), row.expected);
    if (result) {
      EXPECT_EQ(sha256_hex(*result), row.plain_sha256.value_or(""));
    }
  }

  Bytes data_;
  std::string key_;
};

bool opens_as_version_1(const Row& row) {
  return row.version == 1 && row.expected == "opens";
}

TEST_P(LockedDataVectors, WholeBufferReader) {
  if (opens_as_version_1(GetParam())) {
    // Unlocking tries version 2 first: version-1 data must fail there.
    EXPECT_FALSE(decrypt(data_, {key_}));
  }
  expect_outcome(GetParam().version == 2 ? decrypt(data_, {key_}) : decrypt_legacy(data_, key_));
}

TEST_P(LockedDataVectors, StreamingReader) {
  if (opens_as_version_1(GetParam())) {
    EXPECT_NE(outcome_of(open_streamed(CountedSource(data_, std::nullopt), 2, key_)), "opens");
  }
  expect_outcome(open_streamed(CountedSource(data_, std::nullopt), GetParam().version, key_));
}

// Every read that the reader makes of this file, failed in turn: the outcome is a Read failure,
// never another outcome made from missing bytes.
TEST_P(LockedDataVectors, StreamingReaderReportsEveryFailedRead) {
  const CountedSource reliable(data_, std::nullopt);
  (void)open_streamed(reliable, GetParam().version, key_);
  for (int failing = 0; failing < reliable.reads(); ++failing) {
    SCOPED_TRACE("read " + std::to_string(failing) + " fails");
    EXPECT_EQ(outcome_of(open_streamed(CountedSource(data_, failing), GetParam().version, key_)),
              "Read");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LockedDataVectors, ::testing::ValuesIn(all_rows()),
                         [](const auto& info) { return info.param.vector + "_" + info.param.key; });

TEST(LockedDataVectorFolder, EveryLockedFileHasAManifest) {
  std::vector<std::string> locked, manifests;
  for (const fs::path& path : files_with_extension(".vqst")) {
    locked.push_back(path.stem().string());
  }
  for (const fs::path& path : files_with_extension(".manifest")) {
    manifests.push_back(path.stem().string());
  }
  EXPECT_EQ(locked, manifests);
  EXPECT_FALSE(locked.empty());
}

}  // namespace
}  // namespace crypto
