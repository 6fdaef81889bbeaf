#pragma once

// Content of any size passed through one small reused buffer, chunk by chunk and in order:
// filled (read), transformed in place (the cipher) and drained (written). All three run on the
// calling thread: with the reading and the cipher on a second thread and 64 chunks in flight,
// locking and unlocking 1 GiB on a loaded machine took 1.3 and 1.45 times as long (medians of 6
// interleaved rounds).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vq {

// Small enough that a chunk stays in the cache between the steps, large enough that the calls
// per chunk cost little.
inline constexpr std::size_t kPipelineChunkSize = 64 * 1024;

struct ChunkSteps {
  // Fills the buffer from the front and says how many bytes it holds, 0 when there is nothing
  // more. Empty on failure.
  std::function<std::optional<std::size_t>(std::span<std::uint8_t>)> fill;
  std::function<bool(std::span<std::uint8_t>)> transform;
  std::function<bool(std::span<const std::uint8_t>)> drain;
};

enum class ChunkStep { fill, transform, drain };

// Runs the steps over every chunk until fill reports the end. Returns the step that failed, if
// one did; nothing after a failure is drained.
std::optional<ChunkStep> run_chunk_pipeline(const ChunkSteps& steps);

}  // namespace vq
