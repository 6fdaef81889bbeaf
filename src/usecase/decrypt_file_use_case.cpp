#include "usecase/decrypt_file_use_case.hpp"

#include <algorithm>
#include <utility>

#include "adapters/key_adapters.hpp"
#include "adapters/locked_file_source.hpp"
#include "util/chunk_pipeline.hpp"

namespace vq {
namespace {

constexpr const char* kNoKeyMap = "カギリストの取得に失敗しました。";
constexpr const char* kUnreadable = "施錠済みファイルが開けませんでした。";
constexpr const char* kNotUnlocked = "failed to unlock item.";

}  // namespace

DecryptFileUseCase::Attempt DecryptFileUseCase::write_opened(
    const FileReader& locked, crypto::OpeningStream& opening,
    const std::filesystem::path& output) const {
  auto plain = item_gateway_.start_item(output);
  if (!plain) {
    return Attempt::failed;
  }
  std::uint64_t offset = opening.ciphertext_offset();
  const std::uint64_t end = offset + opening.ciphertext_size();
  const ChunkSteps steps{
      .fill = [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
        if (!locked.read_at(offset, buffer.first(size))) {
          return std::nullopt;
        }
        offset += size;
        return size;
      },
      .transform = [&](std::span<std::uint8_t> piece) { return opening.open(piece).has_value(); },
      .drain = [&](std::span<const std::uint8_t> piece) { return plain->write(piece).has_value(); },
      .stop = stop_,
  };
  // Unchecked bytes reach only the private temporary file, which goes with `plain` unless the
  // tag holds.
  const auto failed = run_chunk_pipeline(steps);
  if (failed == ChunkStep::fill) {
    return Attempt::unreadable;
  }
  return !failed && opening.finish() && plain->commit() ? Attempt::written : Attempt::failed;
}

Result<void, std::string> DecryptFileUseCase::execute(DecryptFileInput input) const {
  // A copy, so that the store's lock is not held while the keys are tried.
  const auto key_map = key_gateway_.get_key_map(input.uid);
  if (!key_map) {
    return Err{kNoKeyMap};
  }
  // Opened once: every key reads the same file, even if another one takes its path meanwhile.
  auto locked = item_gateway_.open_locked_item(input.target_path);
  if (!locked) {
    return Err{kUnreadable};
  }
  const LockedFileSource source(*locked);
  for (const auto& [id, key] : *key_map) {
    if (stop_.stop_requested()) {
      return Err{kNotUnlocked};
    }
    auto opening = find_opening(source, key, stop_);
    if (!opening) {
      return Err{kUnreadable};
    }
    if (!*opening) {
      continue;
    }
    // A key whose content key does not open the data, or whose plain file cannot be written,
    // leaves nothing behind; the next key reads the locked file from the start.
    switch (write_opened(*locked, **opening, input.decrypted_file_path)) {
      case Attempt::written:
        return {};
      case Attempt::unreadable:
        return Err{kUnreadable};
      case Attempt::failed:
        break;
    }
  }
  // The keys read only what they needed; the rest of the file may still fail to read.
  if (!locked->reads_to_end(stop_)) {
    return Err{kUnreadable};
  }
  return Err{kNotUnlocked};
}

}  // namespace vq
