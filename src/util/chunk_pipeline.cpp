#include "util/chunk_pipeline.hpp"

#include <vector>

namespace vq {

std::optional<ChunkStep> run_chunk_pipeline(const ChunkSteps& steps) {
  std::vector<std::uint8_t> buffer(kPipelineChunkSize);
  for (;;) {
    const auto filled = steps.fill(buffer);
    if (!filled) {
      return ChunkStep::fill;
    }
    if (*filled == 0) {
      return std::nullopt;
    }
    const auto chunk = std::span(buffer).first(*filled);
    if (!steps.transform(chunk)) {
      return ChunkStep::transform;
    }
    if (!steps.drain(chunk)) {
      return ChunkStep::drain;
    }
  }
}

}  // namespace vq
