#include "usecase/encrypt_file_use_case.hpp"

#include <utility>

#include "adapters/key_adapters.hpp"
#include "util/chunk_pipeline.hpp"

namespace vq {
namespace {

constexpr const char* kNotFound = "ファイルが見つかりませんでした。";
constexpr const char* kNotLocked = "ファイルの施錠に失敗しました。";
constexpr const char* kNotSaved = "施錠済みファイルの保存に失敗しました。";

}  // namespace

Result<void, std::string> EncryptFileUseCase::execute(EncryptFileInput input) const {
  auto plain = item_gateway_.open_item(input.target_path);
  if (!plain) {
    return Err{kNotFound};
  }
  // The plain file is read whole before anything else can fail: whatever fails later, a plain
  // file that does not read to its end is reported as not found.
  const auto failure = [&](const char* text) -> Result<void, std::string> {
    return Err{plain->reads_to_end(stop_) ? text : kNotFound};
  };
  auto sealing = start_encrypt_with_key_address(input.key_address);
  if (!sealing) {
    return failure(kNotLocked);
  }
  // Nothing takes the locked file's place before the commit: the plain file may be that place,
  // and the open reader keeps reading the old file even after the rename.
  auto locked = item_gateway_.start_locked_item(input.encrypted_file_path);
  if (!locked || !locked->write(sealing->head())) {
    return failure(kNotSaved);
  }
  // The first piece of content is short by the head's size, so that every later write starts on
  // a page boundary of the file: writing 1 GiB in pieces that each straddle a page took 0.4 s
  // longer here.
  std::size_t shortfall = sealing->head().size() % kPipelineChunkSize;
  const ChunkSteps steps{
      .fill = [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
        auto filled = plain->read(buffer.first(buffer.size() - std::exchange(shortfall, 0)));
        return filled ? std::optional(*filled) : std::nullopt;
      },
      .transform = [&](std::span<std::uint8_t> piece) { return sealing->seal(piece).has_value(); },
      .drain =
          [&](std::span<const std::uint8_t> piece) { return locked->write(piece).has_value(); },
      .stop = stop_,
  };
  if (const auto failed = run_chunk_pipeline(steps)) {
    switch (*failed) {
      case ChunkStep::fill:
        return Err{kNotFound};
      case ChunkStep::transform:
        return failure(kNotLocked);
      case ChunkStep::drain:
        return failure(kNotSaved);
      case ChunkStep::stop:
        return Err{kNotLocked};
    }
  }
  const auto tag = sealing->finish();
  if (!tag) {
    return Err{kNotLocked};
  }
  if (!locked->write_at(sealing->tag_offset(), *tag) || !locked->commit()) {
    return Err{kNotSaved};
  }
  return {};
}

}  // namespace vq
