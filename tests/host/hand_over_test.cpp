// What crosses the exec into the background host: read back as written,
// taken out of the environment, and only from a sealed memory file.

#include "host/hand_over.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace ombrix::host {
namespace {

// Has a form that read_hand_over accepts, unlike the token "x" among the bad texts further down.
const std::string kToken = "omdev_" + std::string(24, 'h');

TEST(HandOver, TheSettingsAndThePairingComeBackAsTheyWent) {
  // The two cases hold opposite values for every setting, so a flag that is lost or stuck shows in
  // one of them. The second has no pairing, which must come back as absent and not as an empty
  // one.
  const HandOver cases[] = {
      {{true, true, false, true}, worker::Pairing{kToken, "5"}},
      {{false, false, true, false}, std::nullopt},
  };
  for (const HandOver& given : cases) {
    const std::optional<int> fd = hand_over_file(given);
    ASSERT_TRUE(fd);
    EXPECT_EQ(fcntl(*fd, F_GETFD) & FD_CLOEXEC, 0) << "inherited across exec";
    ::setenv(std::string(kHandOverVariable).c_str(), std::to_string(*fd).c_str(), 1);
    // Taking works once: it reads the file, removes the variable and closes the descriptor, as the
    // two checks after it show.
    EXPECT_EQ(take_hand_over(), given);
    EXPECT_EQ(std::getenv(std::string(kHandOverVariable).c_str()), nullptr) << "no child inherits it";
    EXPECT_EQ(fcntl(*fd, F_GETFD), -1) << "its file is closed";
  }
}

TEST(HandOver, OnlyASealedMemoryFileOfOursIsRead) {
  EXPECT_EQ(take_hand_over(), std::nullopt) << "none given";
  const std::string text = hand_over_text({{false, true, false, false}, worker::Pairing{kToken, "5"}});
  // The pipe carries a valid text, so it can only be refused for the kind of file it is, not for
  // its content.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"not a number", "five"},
      {"a standard stream", "1"},
      {"a pipe", std::to_string(pipe_fds[0])},
      {"no open file", "987"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv(std::string(kHandOverVariable).c_str(), c.value.c_str(), 1);
    EXPECT_EQ(take_hand_over(), std::nullopt);
  }
  EXPECT_NE(fcntl(pipe_fds[0], F_GETFD), -1) << "a file that is not ours is left open";
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  // One bad part rejects the whole text: the last of these has usable settings but a malformed
  // pairing, and still gives nothing. Missing parts are different, as the check after the loop
  // shows: settings left out are false and a pairing left out is absent.
  for (const char* bad : {"", "[]", R"({"settings":1})", R"({"settings":{},"pairing":{"token":"x","device":"1"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(read_hand_over(bad), std::nullopt);
  }
  EXPECT_EQ(read_hand_over(R"({"settings":{"paused":true}})"), (HandOver{{false, true, false, false}, std::nullopt}));
}

}  // namespace
}  // namespace ombrix::host
