#include "usecase/decrypt_file_use_case.hpp"

#include <algorithm>
#include <utility>

#include "adapters/key_adapters.hpp"
#include "adapters/locked_file_source.hpp"
#include "util/chunk_pipeline.hpp"

namespace vq {

bool DecryptFileUseCase::write_opened(const FileReader& locked, crypto::OpeningStream& opening,
                                      const std::filesystem::path& output) const {
  auto plain = item_gateway_.start_item(output);
  if (!plain) {
    return false;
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
  };
  // Unchecked bytes reach only the private temporary file, which goes with `plain` unless the
  // tag holds.
  return !run_chunk_pipeline(steps) && opening.finish() && plain->commit();
}

bool DecryptFileUseCase::try_key(const FileReader& locked, const Key& key,
                                 const std::filesystem::path& output) const {
  const LockedFileSource source(locked);
  KeyOpenings openings(source, key);
  while (auto opening = openings.next()) {
    if (write_opened(locked, *opening, output)) {
      return true;
    }
  }
  return false;
}

Result<void, std::string> DecryptFileUseCase::execute(DecryptFileInput input) const {
  // A copy, so that the store's lock is not held while the keys are tried.
  const auto key_map = key_gateway_.get_key_map(input.uid);
  if (!key_map) {
    return Err{"カギリストの取得に失敗しました。"};
  }
  // Opened once: every key reads the same file, even if another one takes its path meanwhile.
  const auto locked = item_gateway_.open_locked_item(input.target_path);
  if (!locked) {
    return Err{"施錠済みファイルが開けませんでした。"};
  }
  for (const auto& [id, key] : *key_map) {
    // A key that does not open the data, or whose plain file cannot be written, leaves nothing
    // behind; the next key reads the locked file from the start.
    if (try_key(*locked, key, input.decrypted_file_path)) {
      return {};
    }
  }
  return Err{"failed to unlock item."};
}

}  // namespace vq
