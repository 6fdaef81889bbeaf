#include "util/chunk_pipeline.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <string>

namespace vq {
namespace {

constexpr std::size_t kChunk = kPipelineChunkSize;

// A source of `size` patterned bytes that fails at the chunk `fail_fill` if asked, an in-place
// transform that fails at `fail_transform`, and a sink that fails at `fail_drain`.
struct PipelineRun {
  explicit PipelineRun(std::size_t size, std::optional<int> fail_fill = {},
                       std::optional<int> fail_transform = {}, std::optional<int> fail_drain = {})
      : size(size), fail_fill(fail_fill), fail_transform(fail_transform), fail_drain(fail_drain) {}

  std::size_t size;
  std::optional<int> fail_fill, fail_transform, fail_drain;

  // The chunk whose fill raises a stop, as a window that closes meanwhile would.
  std::optional<int> stop_at;
  std::stop_source stop;

  std::size_t offset = 0;
  int filled = 0, transformed = 0;
  std::string drained;

  std::optional<ChunkStep> go() {
    const ChunkSteps steps{
        .fill = [&](std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
          if (stop_at == filled) {
            stop.request_stop();
          }
          if (fail_fill == filled++) {
            return std::nullopt;
          }
          const std::size_t length = std::min(buffer.size(), size - offset);
          for (std::size_t i = 0; i < length; ++i) {
            buffer[i] = static_cast<std::uint8_t>((offset + i) * 7 + (offset + i) / 251);
          }
          offset += length;
          return length;
        },
        .transform =
            [&](std::span<std::uint8_t> piece) {
              for (auto& byte : piece) {
                byte ^= 0x5a;
              }
              return fail_transform != transformed++;
            },
        .drain =
            [&](std::span<const std::uint8_t> piece) {
              if (fail_drain == static_cast<int>(drained.size() / kChunk)) {
                return false;
              }
              drained.append(piece.begin(), piece.end());
              return true;
            },
        .stop = stop.get_token(),
    };
    return run_chunk_pipeline(steps);
  }
};

std::string expected(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(i * 7 + i / 251) ^ 0x5a);
  }
  return bytes;
}

TEST(ChunkPipelineTest, EveryChunkIsTransformedAndDrainedInOrder) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 9 * kChunk + 3}) {
    SCOPED_TRACE(size);
    PipelineRun run(size);
    EXPECT_EQ(run.go(), std::nullopt);
    EXPECT_TRUE(run.drained == expected(size));
  }
}

// A failed step ends the run with its name; nothing from the failed chunk on is drained.
TEST(ChunkPipelineTest, AFailedStepEndsTheRun) {
  const std::size_t size = 9 * kChunk + 3;
  const struct {
    const char* name;
    std::optional<int> fail_fill, fail_transform, fail_drain;
    int failed_chunk;
    ChunkStep step;
  } cases[] = {
      {"first fill", 0, {}, {}, 0, ChunkStep::fill},
      {"last fill", 9, {}, {}, 9, ChunkStep::fill},
      {"third transform", {}, 2, {}, 2, ChunkStep::transform},
      {"first drain", {}, {}, 0, 0, ChunkStep::drain},
      {"fifth drain", {}, {}, 4, 4, ChunkStep::drain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRun run(size, c.fail_fill, c.fail_transform, c.fail_drain);
    EXPECT_EQ(run.go(), c.step);
    EXPECT_LE(run.drained.size(), static_cast<std::size_t>(c.failed_chunk) * kChunk);
    EXPECT_TRUE(run.drained == expected(size).substr(0, run.drained.size()));
  }
}

// A stop raised while a chunk is filled ends the run before the next one: that chunk is still
// transformed and drained, no later one is filled.
TEST(ChunkPipelineTest, AStopEndsTheRunBeforeTheNextChunk) {
  const std::size_t size = 9 * kChunk + 3;
  for (const int stop_at : {0, 4, 9}) {
    SCOPED_TRACE(stop_at);
    PipelineRun run(size);
    run.stop_at = stop_at;
    EXPECT_EQ(run.go(), ChunkStep::stop);
    EXPECT_EQ(run.filled, stop_at + 1);
    EXPECT_TRUE(run.drained == expected(size).substr(0, (stop_at + 1) * kChunk));
  }
}

}  // namespace
}  // namespace vq
