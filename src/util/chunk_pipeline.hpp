#pragma once

// Content of any size passed through a few reused buffers, chunk by chunk and in order: filled
// (read) and transformed in place (the cipher) on the calling thread, drained (written) on a
// second thread, so that the writing overlaps the reading and the cipher of the next chunks.
// Locking 64 MiB took about a fifth less time than with all three steps on one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>

namespace vq {

// Small enough that the chunks in flight stay in the cache between the steps, large enough that
// handing a chunk to the other thread costs little.
inline constexpr std::size_t kPipelineChunkSize = 256 * 1024;

struct ChunkSteps {
  // Fills the buffer from the front and says how many bytes it holds, 0 when there is nothing
  // more. Empty on failure.
  std::function<std::optional<std::size_t>(std::span<std::uint8_t>)> fill;
  std::function<bool(std::span<std::uint8_t>)> transform;
  std::function<bool(std::span<const std::uint8_t>)> drain;
  // Checked before each chunk is filled.
  std::stop_token stop;
};

// The step that failed, or `stop` when a stop was requested.
enum class ChunkStep { fill, transform, drain, stop };

// Runs the steps over every chunk until fill reports the end. Returns the step that failed, if
// one did; nothing after a failure or a stop is drained. fill and transform run on the calling
// thread, drain on another one, each step in chunk order.
std::optional<ChunkStep> run_chunk_pipeline(const ChunkSteps& steps);

}  // namespace vq
