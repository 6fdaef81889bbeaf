#include "util/chunk_pipeline.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vq {
namespace {

// Enough chunks in flight that neither thread waits when the other one loses its processor for
// a while: locking 1 GiB on a loaded machine took about 1.6 times as long with 4 chunks of
// 256 KiB as with 16 of them, or with 64 KiB chunks in a ring of 1 MiB or more.
constexpr std::size_t kChunkSize = kPipelineChunkSize;
constexpr std::size_t kChunkCount = 64;

// Fills and transforms one chunk. Empty when it holds content; otherwise why there is no more.
struct Produced {
  std::size_t size = 0;
  std::optional<ChunkStep> failure;
};

Produced produce(const ChunkSteps& steps, std::span<std::uint8_t> buffer) {
  const auto filled = steps.fill(buffer);
  if (!filled) {
    return {0, ChunkStep::fill};
  }
  if (*filled > 0 && !steps.transform(buffer.first(*filled))) {
    return {0, ChunkStep::transform};
  }
  return {*filled, std::nullopt};
}

// The chunks in flight between the filling thread and the draining one.
class ChunkRing {
 public:
  explicit ChunkRing(const ChunkSteps& steps)
      : steps_(steps), buffers_(kChunkSize * kChunkCount), sizes_(kChunkCount) {}

  // The filling thread.
  void fill_all() {
    for (std::size_t index = 0;; ++index) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || produced_ - drained_ < kChunkCount; });
        if (stopped_) {
          return;
        }
      }
      const Produced chunk = produce(steps_, buffer(index));
      {
        const std::lock_guard lock(mutex_);
        if (chunk.failure || chunk.size == 0) {
          failure_ = chunk.failure;
          finished_ = true;
        } else {
          sizes_[index % kChunkCount] = chunk.size;
          ++produced_;
        }
      }
      changed_.notify_all();
      if (chunk.failure || chunk.size == 0) {
        return;
      }
    }
  }

  // The draining thread.
  std::optional<ChunkStep> drain_all() {
    for (std::size_t index = 0;; ++index) {
      std::size_t size = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return produced_ > index || finished_; });
        if (failure_) {
          return failure_;
        }
        if (produced_ == index) {
          return std::nullopt;
        }
        size = sizes_[index % kChunkCount];
      }
      const bool drained = steps_.drain(buffer(index).first(size));
      {
        const std::lock_guard lock(mutex_);
        if (drained) {
          ++drained_;
        } else {
          stopped_ = true;
        }
      }
      changed_.notify_all();
      if (!drained) {
        return ChunkStep::drain;
      }
    }
  }

  // Both steps on the calling thread, one chunk after the other.
  std::optional<ChunkStep> run_inline() {
    for (;;) {
      const Produced chunk = produce(steps_, buffer(0));
      if (chunk.failure || chunk.size == 0) {
        return chunk.failure;
      }
      if (!steps_.drain(buffer(0).first(chunk.size))) {
        return ChunkStep::drain;
      }
    }
  }

 private:
  std::span<std::uint8_t> buffer(std::size_t index) {
    return std::span(buffers_).subspan((index % kChunkCount) * kChunkSize, kChunkSize);
  }

  const ChunkSteps& steps_;
  std::vector<std::uint8_t> buffers_;
  std::vector<std::size_t> sizes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t produced_ = 0;  // chunks filled so far
  std::size_t drained_ = 0;   // chunks drained so far; their buffers are free again
  bool finished_ = false;     // no chunk will follow the ones produced
  bool stopped_ = false;      // draining failed: the filling thread stops
  std::optional<ChunkStep> failure_;
};

}  // namespace

std::optional<ChunkStep> run_chunk_pipeline(const ChunkSteps& steps) {
  ChunkRing ring(steps);
  std::jthread filler;
  try {
    filler = std::jthread([&ring] { ring.fill_all(); });
  } catch (const std::system_error&) {
    return ring.run_inline();  // no thread to be had: the same work, without the overlap
  }
  return ring.drain_all();
}

}  // namespace vq
