/*
 * Checks how a path chosen by a person becomes bytes for a reader. A path is first looked at for
 * its kind, size, opening bytes and identity; later it is opened, optionally against that
 * identity, and the descriptor is streamed up to a given length. The tests put FIFOs, links and
 * swapped files at the path, since it may change between the look and the opening. Several
 * failures would show up as a hang and not as a failed expectation.
 */
#include "gui/regular_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "gui/file_stream.h"
#include "support/scratch_dir.h"

namespace ombrix::gui {
namespace {

using testing::ScratchDir;

// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// of a test finds the whole content on disk.
void write(const std::filesystem::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingWaitsOnAFifo) {
  ScratchDir dir;
  write(dir.path() / "plain.txt", "hello");
  std::filesystem::create_directory(dir.path() / "folder");
  // Opening a FIFO for reading normally blocks until a writer opens it too. No writer ever comes
  // here, so a plain open in the code under test would hang this test.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path() / "plain.txt", dir.path() / "link-to-plain");
  std::filesystem::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  struct Case {
    const char* name;
    std::string path;
    FileKind kind;
    std::uint64_t size;
  };
  // Links are followed, so each takes the kind and size of its target, and a dangling one counts
  // as unreadable like a missing path. Only regular files report a size; everything else gives 0.
  const Case cases[] = {
      {"a regular file", (dir.path() / "plain.txt").string(), FileKind::regular, 5},
      {"a link to one", (dir.path() / "link-to-plain").string(), FileKind::regular, 5},
      {"a folder", (dir.path() / "folder").string(), FileKind::folder, 0},
      {"a FIFO, which no writer feeds", (dir.path() / "fifo").string(), FileKind::other, 0},
      {"a link to the FIFO", (dir.path() / "link-to-fifo").string(), FileKind::other, 0},
      {"a device", "/dev/null", FileKind::other, 0},
      {"a dangling link", (dir.path() / "dangling").string(), FileKind::unreadable, 0},
      {"nothing", (dir.path() / "missing").string(), FileKind::unreadable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathFacts facts = look_at_path(c.path);
    EXPECT_EQ(facts.facts.kind, c.kind);
    EXPECT_EQ(facts.facts.size, c.size);
    EXPECT_EQ(facts.head, c.kind == FileKind::regular ? "hello" : "");
    EXPECT_EQ(open_regular_file(c.path).has_value(), c.kind == FileKind::regular);
  }
}

TEST(RegularFile, AFileSwappedForAnotherAtItsPathIsNotOpened) {
  ScratchDir dir;
  const auto path = dir.path() / "report.pdf";
  write(path, "the one the person chose");
  const PathFacts chosen = look_at_path(path.string());
  ASSERT_EQ(chosen.facts.kind, FileKind::regular);
  EXPECT_TRUE(open_regular_file(path.string(), &chosen.identity));
  // Made while the chosen file still exists, so that it cannot reuse its
  // inode.
  write(dir.path() / "other", "something else");
  // The chosen file is moved and not deleted, so it keeps its inode and the identity stays unique.
  // The link put in its place leads to a regular file, which would open without the identity; the
  // comparison alone refuses it.
  std::filesystem::rename(path, dir.path() / "chosen, moved away");
  std::filesystem::create_symlink(dir.path() / "other", path);
  EXPECT_FALSE(open_regular_file(path.string(), &chosen.identity));
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(open_regular_file(path.string(), &chosen.identity)) << "and a FIFO in its place does not block";
}

std::string read_all(platform::Fd fd) {
  std::string out;
  char buffer[65536];
  // Ends when read returns 0 at the end of the stream, or -1 on an error. The stream's writing end
  // therefore has to be closed once everything is sent, or this loop would wait forever.
  for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  return out;
}

TEST(FileStream, CarriesTheFileUpToTheLengthItWasHandedAtAndEnds) {
  ScratchDir dir;
  const auto path = dir.path() / "data.bin";
  // 3 MiB is far more than the 64 KiB buffer, so the content has to arrive over many reads. The
  // values step by 7 and repeat every 256 bytes, which makes lost or reordered bytes show. The
  // file on disk is 11 bytes longer than the length passed on, and those must not come through.
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write(path, bytes + "grown since");
  auto file = open_regular_file(path.string());
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(stream_file(std::move(file->fd), bytes.size())), bytes);

  // A reader that goes away ends the thread without a signal: the process
  // lives on to be checked.
  auto again = open_regular_file(path.string());
  ASSERT_TRUE(again);
  platform::Fd gone = stream_file(std::move(again->fd), again->size);
  ASSERT_TRUE(gone.valid());
  // Writing to a pipe or socket whose reader has gone raises SIGPIPE, which by default ends the
  // whole process. The read after this shows that the process is still there and can stream again.
  gone.reset();
  EXPECT_EQ(read_all(stream_file(std::move(open_regular_file(path.string())->fd), 5)), bytes.substr(0, 5));
}

}  // namespace
}  // namespace ombrix::gui
