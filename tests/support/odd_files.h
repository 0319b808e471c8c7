#pragma once
// Test support: what may sit at the path of a file that the program reads
// before its window appears — a FIFO, a link to a device that never ends, a
// directory, a huge file — and a way to read it that fails the test rather
// than hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::testing {

struct OddFile {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
};

// Each must read as no file at all.
inline std::vector<OddFile> odd_files() {
  return {
      {"a FIFO", [](const std::filesystem::path& path) { ::mkfifo(path.c_str(), 0600); }},
      {"a link to /dev/zero", [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
      {"a directory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
      {"a sparse file of 3 GiB",
       [](const std::filesystem::path& path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         if (fd < 0) return;
         (void)::ftruncate(fd, off_t{3} << 30);
         ::close(fd);
       }},
  };
}

// Runs `read` on a thread of its own and gives its result, or nothing when it
// is still reading after `limit`; a reader held by a FIFO at `path` is then
// let go.
template <typename T>
std::optional<T> read_within(const std::filesystem::path& path, std::function<T()> read,
                             std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  std::thread([done, read = std::move(read)] { done->set_value(read()); }).detach();
  if (result.wait_for(limit) == std::future_status::ready) return result.get();
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  return std::nullopt;
}

}  // namespace ombrix::testing
