#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "gateway/item_gateway.hpp"
#include "gateway/key_gateway.hpp"
#include "result.hpp"
#include "streaming.hpp"

namespace vq {

struct DecryptFileInput {
  std::string uid;
  std::filesystem::path target_path;
  std::filesystem::path decrypted_file_path;
};

// Unlocks one locked file with the keys that the device holds for a user. The content passes
// through one small buffer into a private temporary file beside the plain file, which takes
// the plain file's place only once the tag shows that the key opened the data. Each key passes
// over the content at most once, however many wrapped keys the file holds for it.
class DecryptFileUseCase {
 public:
  // A raised `stop` ends a running unlocking at its next chunk or key trial.
  DecryptFileUseCase(KeyGateway key_gateway, ItemGateway item_gateway, std::stop_token stop = {})
      : key_gateway_(std::move(key_gateway)), item_gateway_(item_gateway), stop_(std::move(stop)) {}

  // Fails with "カギリストの取得に失敗しました。" (no key map for the user),
  // "施錠済みファイルが開けませんでした。" (the locked file cannot be opened, or a read of it
  // fails, wherever that happens) or "failed to unlock item." (no key both opened the data and
  // had the plain file written, or a stop was requested). A failure leaves the file system as it
  // was.
  Result<void, std::string> execute(DecryptFileInput input) const;

 private:
  enum class Attempt { written, unreadable, failed };

  Attempt write_opened(const FileReader& locked, crypto::OpeningStream& opening,
                       const std::filesystem::path& output) const;

  KeyGateway key_gateway_;
  ItemGateway item_gateway_;
  std::stop_token stop_;
};

}  // namespace vq
