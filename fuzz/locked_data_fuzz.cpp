// Arbitrary bytes as a locked file, unlocked with one fixed test key the way the program unlocks
// a file: the stored key's content key is looked for through the adapter (version 2, then
// version 1) and the ciphertext is read and opened in pieces. The same bytes go through sources
// that fail: one whose reads fail in turn at the first, a middle and the last read, and one that
// is shorter than it says (a file cut short after it was opened). The reader may not crash, read
// outside the size it was given, or open anything from bytes it could not read; a failed read
// must end as a read failure; and the whole-buffer unlocking must agree with the pieces.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "adapters/key_adapters.hpp"
#include "streaming.hpp"

namespace {

const vq::Key& fixed_key() {
  static const vq::Key key = [] {
    std::ifstream in(VQ_LOCKED_DATA_KEY);
    std::stringstream text;
    text << in.rdbuf();
    return vq::Key{.id = "carol",
                   .private_key = text.str(),
                   .owner_name = "Carol",
                   .email = std::nullopt,
                   .key_name = "Carol",
                   .expires_at = std::nullopt};
  }();
  return key;
}

class FuzzSource final : public crypto::LockedSource {
 public:
  FuzzSource(std::span<const std::uint8_t> data, std::uint64_t size, std::optional<int> failing)
      : data_(data), size_(size), failing_(failing) {}

  std::uint64_t size() const override { return size_; }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) {
      std::abort();  // the reader left the size it was given
    }
    if (reads_++ == failing_ || offset > data_.size() || out.size() > data_.size() - offset) {
      return false;
    }
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  int reads() const { return reads_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t size_;
  std::optional<int> failing_;
  mutable int reads_ = 0;
};

enum class Outcome { opens, fails, unreadable };

struct Unlocked {
  Outcome outcome;
  crypto::Bytes plain;
};

Unlocked unlock(const crypto::LockedSource& source) {
  auto opening = vq::find_opening(source, fixed_key());
  if (!opening) {
    return {Outcome::unreadable, {}};
  }
  if (!*opening) {
    return {Outcome::fails, {}};
  }
  crypto::OpeningStream& stream = **opening;
  crypto::Bytes plain(stream.ciphertext_size());
  // An odd piece size, so that pieces fall across the GCM blocks.
  constexpr std::size_t kPiece = 999;
  for (std::size_t at = 0; at < plain.size(); at += kPiece) {
    const auto piece = std::span(plain).subspan(at, std::min(kPiece, plain.size() - at));
    if (!source.read_at(stream.ciphertext_offset() + at, piece)) {
      return {Outcome::unreadable, {}};
    }
    if (!stream.open(piece)) {
      return {Outcome::fails, {}};
    }
  }
  if (!stream.finish()) {
    return {Outcome::fails, {}};
  }
  return {Outcome::opens, std::move(plain)};
}

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(!fixed_key().private_key.empty());  // the fixed key file of the locked-data vectors
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
  const FuzzSource reliable(data, size, std::nullopt);
  const Unlocked unlocked = unlock(reliable);
  check(unlocked.outcome != Outcome::unreadable);

  const auto whole = vq::decrypt_with_key(data, fixed_key());
  check(whole.has_value() == (unlocked.outcome == Outcome::opens));
  check(!whole || *whole == unlocked.plain);

  const int reads = reliable.reads();
  for (const int failing : {0, reads / 2, reads - 1}) {
    if (reads > 0) {
      check(unlock(FuzzSource(data, size, failing)).outcome == Outcome::unreadable);
    }
  }
  // The claimed size past the bytes there are: 1 to 256 bytes.
  const std::uint64_t missing = 1 + (size > 0 ? bytes[size - 1] : 0);
  check(unlock(FuzzSource(data, size + missing, std::nullopt)).outcome != Outcome::opens);
  return 0;
}
