#include "platform/process_streams.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <vector>
#include <string_view>
#include <utility>

#include <simdjson.h>

#include "platform/process_detached.h"
#include "platform/utf8.h"

namespace ombrix::platform {

namespace {

// As much as a pipe holds by default: a tool that writes fast is read in as
// few calls, and with as few wake-ups, as it can be.
constexpr size_t kReadBuffer = 65536;
// Past this a growing line gets room for the longest line at once: doubling
// would copy it over and over, and hold the old and the new copy together.
constexpr size_t kWholeLineRoom = size_t{1} << 20;

// Reads what is available, retrying interrupted reads: bytes read, or 0 at the
// end of the stream, on an error, or once `gone()` says nobody wants the bytes
// any more, any of which ends the reading. A pipe that stays silent (a
// descendant of the child may hold it open for ever) is looked at again every
// kReaderCheck, so that the reader still ends when its receiver goes.
template <class Gone>
size_t read_some(const Fd& pipe, char* buffer, size_t size, const Gone& gone) {
  for (;;) {
    if (gone()) return 0;
    pollfd ready{.fd = pipe.get(), .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(kReaderCheck.count()));
    if (polled < 0 && errno != EINTR) return 0;
    if (polled <= 0) continue;
    const ssize_t n = ::read(pipe.get(), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

void write_all(const Fd& pipe, std::string_view text) {
  // A child that closes its input must give us EPIPE rather than end the
  // program, whatever the program's own SIGPIPE disposition. The signal stays
  // pending on this thread and vanishes with it.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!text.empty()) {
    const ssize_t n = ::write(pipe.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Drops the last UTF-8 sequence of `bytes` when the cut left it incomplete.
void drop_split_sequence(std::string& bytes) {
  size_t lead = bytes.size();
  size_t continuations = 0;
  while (lead > 0 && continuations < 3 && (static_cast<uint8_t>(bytes[lead - 1]) & 0xC0) == 0x80) {
    --lead;
    ++continuations;
  }
  if (lead == 0) return;
  const auto first = static_cast<uint8_t>(bytes[lead - 1]);
  const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (continuations + 1 < length) bytes.resize(lead - 1);
}

template <class Gone>
std::string read_head(const Fd& pipe, size_t keep, const Gone& gone) {
  std::string bytes;
  std::vector<char> buffer(kReadBuffer);
  bool cut = false;
  while (const size_t n = read_some(pipe, buffer.data(), buffer.size(), gone)) {
    const size_t room = keep - bytes.size();
    if (n > room) cut = true;
    bytes.append(buffer.data(), std::min(n, room));
  }
  if (cut) drop_split_sequence(bytes);
  return bytes;
}

template <class Gone>
std::string read_tail(const Fd& pipe, size_t keep, const Gone& gone) {
  std::string kept;
  std::vector<char> buffer(kReadBuffer);
  while (const size_t n = read_some(pipe, buffer.data(), buffer.size(), gone)) {
    kept.append(buffer.data(), n);
    if (kept.size() > keep) kept.erase(0, kept.size() - keep);
  }
  return decode_utf8_lossy(kept);
}

class LineReader {
 public:
  LineReader(QueueSender<StreamLine>& lines, const LineLimits& limits) : lines_(lines), limits_(limits) {}

  // The lines of each read go over together, and before the next read.
  void read(const Fd& pipe) {
    std::vector<char> buffer(kReadBuffer);
    const auto gone = [this] { return lines_.receiver_gone(); };
    while (const size_t n = read_some(pipe, buffer.data(), buffer.size(), gone)) {
      std::string_view chunk(buffer.data(), n);
      for (size_t end; (end = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(end + 1)) {
        if (!append(chunk.substr(0, end)) || !finish()) {
          static_cast<void>(lines_.send_all(finished_));
          return;
        }
      }
      if (!append(chunk) || !lines_.send_all(finished_)) return;
    }
    if (!line_.empty()) static_cast<void>(finish());
    static_cast<void>(lines_.send_all(finished_));
  }

 private:
  // False, having sent LineTooLong, when the line would grow past the limit.
  bool append(std::string_view piece) {
    const size_t size = line_.size() + piece.size();
    if (size > limits_.longest_line) {
      line_ = {};
      finished_.emplace_back(LineTooLong{});
      static_cast<void>(lines_.send_all(finished_));
      return false;
    }
    if (size + limits_.padding > line_.capacity()) {
      const size_t wanted = size + limits_.padding;
      line_.reserve(wanted > kWholeLineRoom ? limits_.longest_line + limits_.padding
                                            : std::max(wanted, 2 * line_.capacity()));
    }
    line_.append(piece);
    return true;
  }

  // Queues the finished line; false when it is not UTF-8 and reading must stop.
  bool finish() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (!simdjson::validate_utf8(line_.data(), line_.size())) return false;
    finished_.emplace_back(std::exchange(line_, {}));
    return true;
  }

  QueueSender<StreamLine>& lines_;
  const LineLimits limits_;
  std::string line_;
  std::deque<StreamLine> finished_;  // lines of the current read, not yet sent
};

}  // namespace

bool write_input_detached(Fd pipe, std::string text) {
  return start_detached([pipe = std::move(pipe), text = std::move(text)]() mutable {
    write_all(pipe, text);
    pipe.reset();
  });
}

std::optional<OneShotReceiver<std::string>> read_to_end_detached(Fd pipe, size_t keep) {
  auto [sender, receiver] = make_one_shot<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender), keep]() mutable {
    std::string head = read_head(pipe, keep, [&sender] { return sender.receiver_gone(); });
    pipe.reset();
    sender.send(std::move(head));
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

std::optional<OneShotReceiver<std::string>> read_tail_detached(Fd pipe, size_t keep) {
  auto [sender, receiver] = make_one_shot<std::string>();
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender), keep]() mutable {
    std::string tail = read_tail(pipe, keep, [&sender] { return sender.receiver_gone(); });
    pipe.reset();
    sender.send(std::move(tail));
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

std::optional<QueueReceiver<StreamLine>> read_lines_detached(Fd pipe, const LineLimits& limits) {
  auto [sender, receiver] = make_queue<StreamLine>(limits.channel_bytes);
  const bool started = start_detached([pipe = std::move(pipe), sender = std::move(sender), limits]() mutable {
    LineReader(sender, limits).read(pipe);
    // Closing the pipe first: a child still writing learns at once that nobody reads.
    pipe.reset();
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

}  // namespace ombrix::platform
