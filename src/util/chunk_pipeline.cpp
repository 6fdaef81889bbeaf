#include "util/chunk_pipeline.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vq {
namespace {

// Chunks that are filled and transformed but not yet drained. Few enough that a chunk is still
// in the cache when the writer takes it.
constexpr std::size_t kChunksInFlight = 4;

// The chunks between the two threads: the caller's thread fills and transforms them in turn, the
// drain thread drains them in the same order.
class ChunkRing {
 public:
  ChunkRing() : bytes_(kChunksInFlight * kPipelineChunkSize) {}

  // The next chunk to fill, once the drain thread has freed it; empty when draining has failed.
  std::optional<std::span<std::uint8_t>> next_free() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return drain_failed_ || filled_ - drained_ < kChunksInFlight; });
    if (drain_failed_) {
      return std::nullopt;
    }
    return slot(filled_);
  }

  void hand_over(std::size_t size) {
    {
      const std::lock_guard lock(mutex_);
      sizes_[filled_ % kChunksInFlight] = size;
      ++filled_;
    }
    changed_.notify_all();
  }

  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // Drains every chunk handed over until the ring is closed or a drain fails.
  void drain_all(const ChunkSteps& steps) {
    for (;;) {
      std::span<const std::uint8_t> chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || drained_ < filled_; });
        if (drained_ == filled_) {
          return;
        }
        chunk = slot(drained_).first(sizes_[drained_ % kChunksInFlight]);
      }
      const bool drained = steps.drain(chunk);
      {
        const std::lock_guard lock(mutex_);
        if (drained) {
          ++drained_;
        } else {
          drain_failed_ = true;
        }
      }
      changed_.notify_all();
      if (!drained) {
        return;
      }
    }
  }

  bool drain_failed() {
    const std::lock_guard lock(mutex_);
    return drain_failed_;
  }

 private:
  std::span<std::uint8_t> slot(std::size_t chunk) {
    return std::span(bytes_).subspan((chunk % kChunksInFlight) * kPipelineChunkSize,
                                     kPipelineChunkSize);
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t sizes_[kChunksInFlight] = {};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;
  std::size_t drained_ = 0;
  bool closed_ = false;
  bool drain_failed_ = false;
};

// Fills and transforms chunks until the end, a failure, a stop, or a failed drain.
std::optional<ChunkStep> fill_and_transform(const ChunkSteps& steps, ChunkRing& ring) {
  while (const auto chunk = ring.next_free()) {
    if (steps.stop.stop_requested()) {
      return ChunkStep::stop;
    }
    const auto filled = steps.fill(*chunk);
    if (!filled) {
      return ChunkStep::fill;
    }
    if (*filled == 0) {
      return std::nullopt;
    }
    if (!steps.transform(chunk->first(*filled))) {
      return ChunkStep::transform;
    }
    ring.hand_over(*filled);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChunkStep> run_chunk_pipeline(const ChunkSteps& steps) {
  ChunkRing ring;
  std::optional<ChunkStep> failed;
  {
    const std::jthread drainer([&] { ring.drain_all(steps); });
    failed = fill_and_transform(steps, ring);
    ring.close();
  }
  // A failed drain was of a chunk handed over before any chunk that failed to fill or transform.
  return ring.drain_failed() ? ChunkStep::drain : failed;
}

}  // namespace vq
