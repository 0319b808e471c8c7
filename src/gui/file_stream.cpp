#include "gui/file_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace ombrix::gui {

namespace {

// How much of the file is read at a time, and how much the socket holds
// before the thread waits for the reader: a few read calls' worth.
constexpr std::size_t kChunk = 1 << 20;
constexpr int kSocketBuffer = 4 << 20;

bool send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

platform::Fd stream_file(platform::Fd file, std::uint64_t length) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  platform::Fd reader(ends[0]);
  platform::Fd writer(ends[1]);
  (void)::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
  (void)::shutdown(reader.get(), SHUT_WR);
  // Detached: it owns both descriptors and touches nothing else. A thread
  // that cannot be started (the process at its limit) throws, which must not
  // reach the scheme's GTK callback: the fetch then finds nothing.
  try {
    std::thread([file = std::move(file), writer = std::move(writer), length] {
      std::vector<char> buffer(kChunk);
      std::uint64_t left = length;
      while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        const ssize_t got = ::read(file.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !send_all(writer.get(), buffer.data(), static_cast<std::size_t>(got))) break;
        left -= static_cast<std::uint64_t>(got);
      }
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  return reader;
}

}  // namespace ombrix::gui
