/*
 * Tests the descriptor read and write helpers against regular files and pipes. read_rest appends
 * to whatever the container already holds and stops at end of file. read_to_end fails with EFBIG
 * once more than its limit would come. read_full and read_full_at stop where the file ends, and
 * write_all_at writes without moving the file position. Files come from the fixture's open_file,
 * and each pipe is fed by a writer thread whose captured UniqueFd holds the write end.
 */
#include "fd_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "unique_fd.hpp"

namespace vq {
namespace {

using testing::TempDir;

// Views the string's characters as bytes without copying, so the span is valid only while `text`
// lives; a temporary passed straight into a call lives to the end of that call.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FdIo : public ::testing::Test {
 protected:
  // O_CLOEXEC is added to whatever flags the caller asks for, so a process started meanwhile does
  // not inherit the descriptor.
  UniqueFd open_file(const std::string& text, int flags = O_RDONLY) {
    testing::write_text(path_, text);
    return UniqueFd(::open(path_.c_str(), flags | O_CLOEXEC));
  }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before path_ is made from it; declaring
  // them the other way round would read an unbuilt TempDir.
  std::filesystem::path path_ = dir_ / "file";
};

TEST_F(FdIo, ReadRestFillsReservedRoomAndGrowsPastIt) {
  const std::string text(200000, 'x');
  // 0 and 10 make the read grow the string well past its room, 200000 leaves it 5 bytes short of
  // "head:" plus text (200005), and 300000 leaves room to spare.
  for (const std::size_t reserved : {0, 10, 200000, 300000}) {
    SCOPED_TRACE(reserved);
    const auto fd = open_file(text);
    std::string read = "head:";
    read.reserve(reserved);
    ASSERT_TRUE(read_rest(fd.get(), read));
    EXPECT_EQ(read, "head:" + text);
  }
}

TEST_F(FdIo, ReadRestTakesAPipeToItsEnd) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  // The lambda owns the write end, so the pipe's last writer closes only when the thread has
  // written everything and its lambda is destroyed; that close is the end read_rest waits for.
  std::thread writer([fd = UniqueFd(ends[1])] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(write_all(fd.get(), bytes_of(std::string(1000, 'a' + i % 26))));
    }
  });
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(read_rest(reader.get(), read));
  writer.join();
  // 100 chunks of 1000 bytes make 100000; the last byte is from chunk 99, whose letter is 'a' + 99
  // % 26, that is 'a' + 21.
  ASSERT_EQ(read.size(), 100000u);
  EXPECT_EQ(read[99999], 'a' + 99 % 26);
}

// A limit bounds what a read takes, from the size a file says it has (a sparse one of a terabyte
// included) or, for a pipe that says nothing, from what comes: at most one byte past the limit.
TEST_F(FdIo, ReadsWithALimitStopBeforeTheyTakeMore) {
  const auto ten = open_file("0123456789");
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(read_to_end(ten.get(), read, 10));
  EXPECT_EQ(read.size(), 10u);

  const auto longer = open_file("0123456789");
  std::vector<std::uint8_t> refused;
  errno = 0;
  EXPECT_FALSE(read_to_end(longer.get(), refused, 9));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(refused.capacity(), 0u) << "refused by its size, before any room was reserved";

  const auto sparse = open_file("", O_RDWR);
  // A 2^40-byte file that holds no data; its reported size alone, above the 2^30 limit, must make
  // the read refuse.
  ASSERT_EQ(::ftruncate(sparse.get(), off_t{1} << 40), 0);
  errno = 0;
  EXPECT_FALSE(read_to_end(sparse.get(), refused, std::size_t{1} << 30));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(refused.capacity(), 0u);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  std::thread writer([fd = UniqueFd(ends[1])] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(write_all(fd.get(), bytes_of(std::string(1000, 'p'))));
    }
  });
  std::vector<std::uint8_t> piped;
  errno = 0;
  // The pipe reports no size, so the read learns the limit is passed only by taking limit + 1 =
  // 70001 bytes of the 100000 written.
  EXPECT_FALSE(read_to_end(reader.get(), piped, 70000));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_LE(piped.capacity(), 70001u);
  std::vector<std::uint8_t> rest;
  ASSERT_TRUE(read_rest(reader.get(), rest));  // lets the writer finish
  writer.join();
  // Nothing is lost between the two reads: what the refused read took plus the rest is everything
  // the writer sent.
  EXPECT_EQ(piped.size() + rest.size(), 100000u);
}

TEST_F(FdIo, FailuresLeaveTheReasonInErrno) {
  const auto write_only = open_file("text", O_WRONLY);
  std::string read = "kept";
  errno = 0;
  EXPECT_FALSE(read_rest(write_only.get(), read));
  EXPECT_EQ(errno, EBADF);
  // A failed read leaves the container's earlier contents untouched.
  EXPECT_EQ(read, "kept");

  std::uint8_t buffer[4];
  // read_full reports the failure in its returned error rather than only in errno.
  auto full = read_full(write_only.get(), buffer);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), EBADF);

  const auto read_only = open_file("text");
  errno = 0;
  EXPECT_FALSE(write_all(read_only.get(), bytes_of("more")));
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(write_all_at(read_only.get(), 0, bytes_of("more")));
  EXPECT_EQ(errno, EBADF);
}

TEST_F(FdIo, ReadsStopAtTheEndOfTheFile) {
  const auto fd = open_file("0123456789");
  std::uint8_t buffer[16];
  auto got = read_full(fd.get(), buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 10u);

  EXPECT_TRUE(read_full_at(fd.get(), 6, std::span(buffer, 4)));
  EXPECT_EQ(std::string(buffer, buffer + 4), "6789");
  // errno is set beforehand so the check proves read_full_at cleared it when only 4 bytes lay past
  // offset 6 and 5 were asked for.
  errno = EBADF;
  EXPECT_FALSE(read_full_at(fd.get(), 6, std::span(buffer, 5)));
  EXPECT_EQ(errno, 0) << "the file ended; nothing failed";
}

TEST_F(FdIo, WriteAllAtLeavesThePositionAlone) {
  const auto fd = open_file("", O_RDWR);
  ASSERT_TRUE(write_all(fd.get(), bytes_of("hello world")));
  ASSERT_TRUE(write_all_at(fd.get(), 0, bytes_of("HELLO")));
  ASSERT_TRUE(write_all(fd.get(), bytes_of("!")));
  // write_all_at wrote at offset 0 without moving the position, so the "!" lands at offset 11,
  // after "hello world".
  EXPECT_EQ(testing::read_text(path_), "HELLO world!");
}

}  // namespace
}  // namespace vq
