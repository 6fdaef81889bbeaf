#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <cstdint>

#include "shell/mime_types.hpp"

namespace vq::shell {

Result<std::string, std::string> brotli_decode(std::string_view encoded, std::size_t decoded_size) {
  std::string decoded(decoded_size, '\0');
  std::size_t written = decoded_size;
  const auto status =
      BrotliDecoderDecompress(encoded.size(), reinterpret_cast<const std::uint8_t*>(encoded.data()),
                              &written, reinterpret_cast<std::uint8_t*>(decoded.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || written != decoded_size) {
    return Err{std::string("the embedded page file is damaged")};
  }
  return decoded;
}

Result<ServedAsset, std::string> AssetTable::serve(std::string_view path) const {
  const EmbeddedAsset* asset = lookup_(path);
  if (asset == nullptr) {
    asset = lookup_(entry_path_);
  }
  if (asset == nullptr) {
    return Err{"no page file for " + std::string(path)};
  }
  auto bytes = brotli_decode(asset->brotli, asset->size);
  if (!bytes) {
    return Err{std::move(bytes).error() + ": " + std::string(asset->path)};
  }
  return ServedAsset{asset->path, mime_type_for(asset->path), std::move(*bytes)};
}

}  // namespace vq::shell
