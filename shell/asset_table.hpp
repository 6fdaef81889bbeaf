#pragma once

// The page files carried inside the program: each stored as one Brotli stream, found by a perfect
// hash over the paths that the build computes.

#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vq::shell {

struct EmbeddedAsset {
  std::string_view path;    // with its leading "/"
  std::string_view brotli;  // the stored stream
  std::size_t size;         // once decoded
};

// Finds the asset stored under exactly `path`, or returns null.
using AssetLookup = const EmbeddedAsset* (*)(std::string_view path);

struct ServedAsset {
  std::string_view path;  // the asset actually served
  std::string_view mime_type;
  std::string bytes;
};

class AssetTable {
 public:
  AssetTable(AssetLookup lookup, std::string_view entry_path)
      : lookup_(lookup), entry_path_(entry_path) {}

  const EmbeddedAsset* find(std::string_view path) const { return lookup_(path); }

  // The decoded file at `path`; a path with no entry gets the entry page, so client-side routes
  // survive a reload.
  Result<ServedAsset, std::string> serve(std::string_view path) const;

 private:
  AssetLookup lookup_;
  std::string_view entry_path_;
};

// Decodes one Brotli stream whose decoded size is known.
Result<std::string, std::string> brotli_decode(std::string_view encoded, std::size_t decoded_size);

}  // namespace vq::shell
