#include "worker/pairing_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "product/service_api.h"

namespace ombrix::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The length is that of the whole token, prefix included, so the limits of valid_token can be
// tested directly. Equal arguments give equal tokens, and the fill character is what makes two of
// them differ.
std::string token_of(size_t length, char fill = 'a') {
  std::string token(product::kDeviceTokenPrefix);
  token.resize(length, fill);
  return token;
}

url::Url test_origin() {
  // If the address did not parse, std::get would throw and fail the test at once.
  auto parsed = url::Url::parse("http://127.0.0.1:9/");
  return std::get<url::Url>(parsed);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PairingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X characters, so it needs a buffer it can change;
    // afterwards the string holds the path of the new directory.
    std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The data directory is not created here, so a test can see whether the store makes it, and
    // when.
    file_ = dir_ / "data" / "agents.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file is in place before the store is opened, so the store starts with whatever the text
  // holds.
  std::shared_ptr<PairingStore> open_with_file(const std::string& text) {
    fs::create_directories(file_.parent_path());
    write_all(file_, text);
    return open_pairing_store(test_origin(), file_);
  }

  fs::path dir_;
  fs::path file_;
};

TEST(ValidToken, AcceptsOnlyPrefixedTokensOfAllowedLengthAndBytes) {
  struct Case {
    const char* name;
    std::string token;
    bool valid;
  };
  // The rows with a bad byte keep the length valid, so that only the byte can be the cause: 25
  // bytes plus a dot make 26, and 24 plus the two bytes of the accented letter also make 26.
  const Case cases[] = {
      {"shortest allowed (26)", token_of(26), true},
      {"longest allowed (134)", token_of(134), true},
      {"one byte short (25)", token_of(25), false},
      {"one byte long (135)", token_of(135), false},
      {"digits, dash and underscore", std::string(product::kDeviceTokenPrefix) + "AZaz09-_AZaz09-_AZaz", true},
      {"wrong prefix", "omdex_" + std::string(20, 'a'), false},
      {"prefix in capitals", "OMDEV_" + std::string(20, 'a'), false},
      {"dot after the prefix", token_of(25) + ".", false},
      {"space after the prefix", token_of(25) + " ", false},
      {"non-ASCII byte", token_of(24) + "\xc3\xa9", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_token(c.token), c.valid);
  }
}

TEST_F(PairingStoreTest, StartsUnpairedWithoutFileAndCreatesNone) {
  // A missing file is the normal first start, so nothing may be printed and opening must leave no
  // directory behind.
  testing::internal::CaptureStderr();
  auto store = open_pairing_store(test_origin(), file_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(store->paired_device(), std::nullopt);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(fs::exists(file_.parent_path()));
}

TEST_F(PairingStoreTest, LoadsOnlyFilesWithStringMembersAndAValidToken) {
  const std::string good = token_of(40);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> device;
  };
  // Both members must be strings and the token must pass the token rules, but the device id may be
  // any string. The row with a dot is 32 bytes long, so it fails for the dot and not for its
  // length.
  const Case cases[] = {
      {"valid file", R"({"device":"42","token":")" + good + R"("})", "42"},
      {"device id is not validated on load", R"({"device":"abc","token":")" + good + R"("})", "abc"},
      {"whitespace and other members ignored",
       "\n { \"token\" : \"" + good + "\", \"extra\": [1], \"device\":\"7\" }\n", "7"},
      {"token of 25 bytes", R"({"device":"1","token":")" + token_of(25) + R"("})", std::nullopt},
      {"token of 135 bytes", R"({"device":"1","token":")" + token_of(135) + R"("})", std::nullopt},
      {"token with a dot", R"({"device":"1","token":")" + token_of(30) + R"(.x"})", std::nullopt},
      {"token with the wrong prefix", R"({"device":"1","token":"xxdev_)" + std::string(30, 'a') + R"("})",
       std::nullopt},
      {"token given as a number", R"({"device":"1","token":12345678901234567890123456})", std::nullopt},
      {"device given as a number", R"({"device":1,"token":")" + good + R"("})", std::nullopt},
      {"device missing", R"({"token":")" + good + R"("})", std::nullopt},
      {"not an object", R"([")" + good + R"("])", std::nullopt},
      {"not JSON", "device=1", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    auto store = open_with_file(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(store->paired_device(), c.device);
    // An unreadable pairing counts as unpaired but is not deleted or rewritten; only a later
    // change may replace it.
    EXPECT_EQ(read_all(file_), c.text) << "the file is left untouched";
  }
}

// The window reads agents.json on its GUI thread at start-up, and --status
// reads it too: whatever sits at its path is read without waiting, without
// following a link and no further than 64 KiB.
TEST_F(PairingStoreTest, AnOddFileAtThePathNeitherHoldsNorFillsTheReader) {
  const std::string valid = R"({"device":"7","token":")" + token_of(40) + R"("})";
  // Trailing spaces are valid JSON whitespace, so the padded text remains a correct pairing and
  // size alone decides: 65536 bytes are read, 65537 are not.
  auto padded = [&valid](size_t size) {
    std::string text = valid;
    text.resize(size, ' ');
    return text;
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::optional<std::string> device;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, std::nullopt},
      {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, std::nullopt},
      {"a link to a pairing",
       [&valid](const fs::path& path) {
         write_all(path.parent_path() / "elsewhere.json", valid);
         fs::create_symlink(path.parent_path() / "elsewhere.json", path);
       },
       std::nullopt},
      {"a directory", [](const fs::path& path) { fs::create_directory(path); }, std::nullopt},
      {"a pairing padded past 64 KiB", [&](const fs::path& path) { write_all(path, padded(64 * 1024 + 1)); },
       std::nullopt},
      {"a pairing padded to 64 KiB", [&](const fs::path& path) { write_all(path, padded(64 * 1024)); }, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the FIFO, link or directory of the previous row. Removing a link does not touch
    // its target.
    fs::remove_all(file_.parent_path());
    fs::create_directories(file_.parent_path());
    c.make(file_);
    // On a thread of its own, so that a reader that waits fails the test
    // rather than hanging it.
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> device = done->get_future();
    // The detached thread may outlive this pass of the loop if the reader hangs, so it shares
    // ownership of the promise and keeps its own copy of the path instead of referring to locals.
    std::thread([done, file = file_] { done->set_value(open_pairing_store(test_origin(), file)->paired_device()); })
        .detach();
    if (device.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "still reading after 10 s";
      // A reader held by the FIFO is let go.
      const int writer = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // With O_NONBLOCK, opening a FIFO that nobody reads fails instead of waiting, and there is
      // nothing to close. If a reader is there, closing the only writer gives it the end of the
      // file.
      if (writer >= 0) ::close(writer);
      continue;
    }
    EXPECT_EQ(device.get(), c.device);
  }
}

TEST_F(PairingStoreTest, PairWritesCompactSortedFileCreatedPrivate) {
  ::umask(022);
  auto store = open_pairing_store(test_origin(), file_);
  const std::string token = token_of(30);
  store->pair(token, "123");
  EXPECT_EQ(read_all(file_), R"({"device":"123","origin":"http://127.0.0.1:9","token":")" + token + R"("})");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(store->paired_device(), "123");
  EXPECT_EQ(open_pairing_store(test_origin(), file_)->paired_device(), "123") << "survives a restart";
}

TEST_F(PairingStoreTest, PairTakesReadabilityFromOthersAwayFromAnExistingFile) {
  auto store = open_with_file("{}");
  // The mode given when a file is created has no effect on one that already exists, so pairing
  // over a 0644 file has to tighten access in some other way.
  ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
  store->pair(token_of(30), "1");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PairingStoreTest, PairQueuesEveryReplacedTokenInOrder) {
  const std::string z = token_of(30, 'z'), a = token_of(30, 'a'), b = token_of(30, 'b');
  auto store = open_with_file(R"({"device":"1","token":")" + z + R"("})");
  store->pair(a, "2");
  store->pair(b, "3");
  auto snapshot = store->take_snapshot(false, 0s);
  // Oldest first: z was replaced by a, then a by b. The token still in use, b, must not be in the
  // list, since it belongs to the current pairing.
  EXPECT_EQ(snapshot.unpair, (std::vector<std::string>{z, a}));
  EXPECT_EQ(snapshot.pairing, (Pairing{b, "3"}));
  EXPECT_TRUE(snapshot.woken);
  // Taking the list empties it, so one token is not handed out for two unpair calls.
  EXPECT_TRUE(store->take_snapshot(false, 0s).unpair.empty()) << "the list is taken whole";
}

TEST_F(PairingStoreTest, PairWithTheSameTokenChangesTheDeviceAndQueuesNothing) {
  const std::string token = token_of(30);
  auto store = open_with_file(R"({"device":"1","token":")" + token + R"("})");
  store->pair(token, "2");
  EXPECT_TRUE(store->take_snapshot(false, 0s).unpair.empty());
  EXPECT_EQ(read_all(file_), R"({"device":"2","origin":"http://127.0.0.1:9","token":")" + token + R"("})");
}

// A pairing belongs to the service that issued it: a store for another
// origin neither sends its token (it holds no pairing) nor deletes the file
// when its own service refuses a token; a file from before origins were
// recorded belongs to the store's origin and is stamped with it.
TEST_F(PairingStoreTest, APairingIsOnlyEverTheOriginsThatIssuedIt) {
  const std::string token = token_of(30);
  const std::string theirs = R"({"device":"1","origin":"https://elsewhere.example","token":")" + token + R"("})";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> device;
  };
  const Case cases[] = {
      {"recorded for another origin", theirs, std::nullopt},
      {"recorded for this origin", R"({"device":"1","origin":"http://127.0.0.1:9","token":")" + token + R"("})", "1"},
      {"recorded as an origin with a path", R"({"device":"1","origin":"http://127.0.0.1:9/","token":")" + token + R"("})",
       std::nullopt},
      {"from before origins were recorded", R"({"device":"1","token":")" + token + R"("})", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = open_with_file(c.text);
    EXPECT_EQ(store->paired_device(), c.device);
    store->reload();
    EXPECT_EQ(store->paired_device(), c.device) << "reading it again changes nothing";
  }

  auto elsewhere = open_with_file(theirs);
  elsewhere->stamp_origin();
  elsewhere->forget(token);
  EXPECT_EQ(read_all(file_), theirs) << "another service's pairing stays as it is";

  auto old = open_with_file(R"({"device":"1","token":")" + token + R"("})");
  EXPECT_EQ(read_all(file_), R"({"device":"1","token":")" + token + R"("})") << "opening writes nothing";
  old->stamp_origin();
  EXPECT_EQ(read_all(file_), R"({"device":"1","origin":"http://127.0.0.1:9","token":")" + token + R"("})");
  const auto other_origin = std::get<url::Url>(url::Url::parse("https://elsewhere.example/"));
  EXPECT_EQ(open_pairing_store(other_origin, file_)->paired_device(), std::nullopt) << "now it is no other's";
}

TEST_F(PairingStoreTest, ForgetDropsOnlyTheCurrentToken) {
  const std::string old_token = token_of(30, 'o'), current = token_of(30, 'c');
  auto store = open_with_file(R"({"device":"1","token":")" + old_token + R"("})");
  store->pair(current, "2");
  const std::string written = read_all(file_);

  // The argument is compared with the current token, so a caller that still holds one from before
  // the last pairing can't remove the new one.
  store->forget(old_token);
  EXPECT_EQ(store->paired_device(), "2") << "a stale token changes nothing";
  EXPECT_EQ(read_all(file_), written);

  store->forget(current);
  EXPECT_EQ(store->paired_device(), std::nullopt);
  EXPECT_FALSE(fs::exists(file_));
  // The one entry comes from the earlier call to pair. Forgetting that token by name did not take
  // it off the list, and forgetting the current one did not add it.
  EXPECT_EQ(store->take_snapshot(false, 0s).unpair, std::vector<std::string>{old_token})
      << "forget queues nothing";
}

TEST_F(PairingStoreTest, ReloadTakesWhatAnotherProcessWroteAsAPairing) {
  const std::string z = token_of(30, 'z'), a = token_of(30, 'a');
  auto store = open_with_file(R"({"device":"1","token":")" + z + R"("})");
  (void)store->take_snapshot(false, 0s);  // clears the initial wake-up

  // The file is unchanged, and the reload must notice that, or each one would wake the worker for
  // nothing.
  store->reload();
  EXPECT_FALSE(store->take_snapshot(false, 0s).woken) << "the same pairing again wakes nobody";

  write_all(file_, R"({"device":"2","token":")" + a + R"("})");
  store->reload();
  auto snapshot = store->take_snapshot(false, 0s);
  EXPECT_TRUE(snapshot.woken);
  EXPECT_EQ(snapshot.pairing, (Pairing{a, "2"}));
  EXPECT_EQ(snapshot.unpair, std::vector<std::string>{z}) << "the replaced token is owed an unpair call";
  EXPECT_EQ(read_all(file_), R"({"device":"2","token":")" + a + R"("})") << "reloading writes nothing";

  fs::remove(file_);
  // With the file gone, the pairing is dropped without being queued. When another one is then
  // loaded there is no current token to replace, so the list stays empty.
  store->reload();
  EXPECT_EQ(store->paired_device(), std::nullopt) << "a deleted file unpairs";
  write_all(file_, R"({"device":"3","token":")" + z + R"("})");
  store->reload();
  EXPECT_TRUE(store->take_snapshot(false, 0s).unpair.empty()) << "the dropped pairing is owed no unpair call";
}

// Two copies of the program may run: the one still holding an old token,
// which the service refuses, must not delete the pairing the other has just
// written.
TEST_F(PairingStoreTest, ForgetKeepsTheFileWhenAnotherCopyHasRewrittenIt) {
  const std::string old_token = token_of(30, 'o'), new_token = token_of(30, 'n');
  // Both stores start with the old token, but only the second learns of the new one; the first
  // keeps the old token in memory until it is told to forget it.
  auto stale = open_with_file(R"({"device":"1","token":")" + old_token + R"("})");
  auto fresh = open_pairing_store(test_origin(), file_);
  fresh->pair(new_token, "2");
  const std::string written = read_all(file_);

  testing::internal::CaptureStderr();
  // The token matches the one in memory but no longer the one in the file, so the file has to be
  // read again before it is deleted. Checking memory alone would destroy the pairing of the other
  // copy.
  stale->forget(old_token);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(stale->paired_device(), std::nullopt);
  EXPECT_EQ(read_all(file_), written);
  EXPECT_EQ(open_pairing_store(test_origin(), file_)->paired_device(), "2");
}

TEST_F(PairingStoreTest, UnwritableDataDirectoryPairsInMemoryAndReportsOnce) {
  // A regular file where the data directory's parent should be: no directory
  // can be made below it, whoever runs the test.
  write_all(dir_ / "blocked", "");
  const fs::path file = dir_ / "blocked" / "data" / "agents.json";
  auto store = open_pairing_store(test_origin(), file);
  testing::internal::CaptureStderr();
  // The failed write must not throw or undo the pairing: it is reported in one line and stays
  // usable in memory.
  store->pair(token_of(30), "9");
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the message and leaves the system's reason after it open.
  EXPECT_EQ(err.rfind("ombrix: could not keep the pairing: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(store->paired_device(), "9");
}

TEST_F(PairingStoreTest, WithoutAFileNothingTouchesTheDisk) {
  auto store = open_pairing_store(test_origin(), std::nullopt);
  testing::internal::CaptureStderr();
  store->pair(token_of(30), "5");
  // The same arguments build the same token, so this does match the current pairing and removes
  // it.
  store->forget(token_of(30));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(store->paired_device(), std::nullopt);
}

TEST_F(PairingStoreTest, FirstSnapshotIsWokenAndLaterOnesAreNot) {
  auto store = open_with_file(R"({"device":"1","token":")" + token_of(30) + R"("})");
  // A newly opened store already has a wake-up pending, and the first snapshot uses it up. The
  // limit of 0 s keeps this call from blocking even if that were not so.
  EXPECT_TRUE(store->take_snapshot(true, 0s).woken);
  EXPECT_FALSE(store->take_snapshot(false, 0s).woken);
}

TEST_F(PairingStoreTest, UnpairedSnapshotWaitsUntilAPairingArrives) {
  auto store = open_pairing_store(test_origin(), std::nullopt);
  // The limit of 0 s does not end this wait: it bounds only an idle snapshot of a paired store,
  // and without a pairing there is nothing to return for.
  auto snapshot = std::async(std::launch::async, [&] { return store->take_snapshot(false, 0s); });
  // A timeout is the expected result and shows that the call is still blocked. The 10 s below are
  // only an upper bound, so a slow machine does not fail the test.
  EXPECT_EQ(snapshot.wait_for(50ms), std::future_status::timeout);
  store->pair(token_of(30), "4");
  ASSERT_EQ(snapshot.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(snapshot.get().pairing, (Pairing{token_of(30), "4"}));
}

TEST_F(PairingStoreTest, IdleSnapshotWaitsForTheLimitUnlessWoken) {
  auto store = open_with_file(R"({"device":"1","token":")" + token_of(30) + R"("})");
  (void)store->take_snapshot(false, 0s);  // clears the initial wake-up

  // Taken before the call, so the measured time covers the whole wait and can't come out shorter
  // than the limit.
  const auto start = std::chrono::steady_clock::now();
  auto timed_out = store->take_snapshot(true, 100ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(timed_out.woken);

  // With a limit of one hour, a return within the 10 s below can only be the work of wake.
  auto woken = std::async(std::launch::async, [&] { return store->take_snapshot(true, 1h); });
  EXPECT_EQ(woken.wait_for(50ms), std::future_status::timeout);
  store->wake();
  ASSERT_EQ(woken.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(woken.get().woken);
}

TEST_F(PairingStoreTest, IdleSnapshotReturnsWhenAnUnpairEntryArrives) {
  auto store = open_with_file(R"({"device":"1","token":")" + token_of(30, 'a') + R"("})");
  (void)store->take_snapshot(false, 0s);
  auto snapshot = std::async(std::launch::async, [&] { return store->take_snapshot(true, 1h); });
  EXPECT_EQ(snapshot.wait_for(50ms), std::future_status::timeout);
  store->pair(token_of(30, 'b'), "2");
  ASSERT_EQ(snapshot.wait_for(10s), std::future_status::ready);
  // The replaced token is handed over by the very snapshot that was waiting, so its unpair call
  // need not wait for another pass.
  EXPECT_EQ(snapshot.get().unpair, std::vector<std::string>{token_of(30, 'a')});
}

TEST_F(PairingStoreTest, CloseReleasesAWaitingWorkerAndEveryLaterSnapshot) {
  auto store = open_pairing_store(test_origin(), std::nullopt);
  auto snapshot = std::async(std::launch::async, [&] { return store->take_snapshot(false, 0s); });
  EXPECT_EQ(snapshot.wait_for(50ms), std::future_status::timeout);
  store->close();
  ASSERT_EQ(snapshot.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(snapshot.get().closed);
  store->pair(token_of(30), "4");
  // Closing is final. Once closed, neither a new pairing nor an idle limit of an hour changes the
  // result, and the call returns at once.
  EXPECT_TRUE(store->take_snapshot(true, 1h).closed) << "a pairing after close starts no work";
}

TEST_F(PairingStoreTest, PauseLastsThroughWakeUpsButNotThroughClose) {
  auto store = open_pairing_store(test_origin(), std::nullopt);
  // The pause takes a thread of its own because it should still be running after the wake-up and
  // the new pairing. Both would end a waiting snapshot, but a pause must last its full time.
  auto pause = std::async(std::launch::async, [&] { store->pause(1h); });
  store->wake();
  store->pair(token_of(30), "4");
  EXPECT_EQ(pause.wait_for(100ms), std::future_status::timeout);
  // Closing has to cut the hour short, or stopping the program would wait for the pause to run
  // out.
  store->close();
  EXPECT_EQ(pause.wait_for(10s), std::future_status::ready);
}

// A resume or a new network ends the back-off under way, and one retry ends
// one pause only: an answer tried again after it waits its back-off in full.
// The retry is also what the next pass's snapshot is told, and it ends an
// idle wait.
TEST_F(PairingStoreTest, ARetryEndsOnePauseAndIsToldToTheNextSnapshot) {
  auto store = open_pairing_store(test_origin(), std::nullopt);
  store->pair(token_of(30), "4");
  (void)store->take_snapshot(false, 0ms);
  auto pause = std::async(std::launch::async, [&] { store->pause(1h); });
  EXPECT_EQ(pause.wait_for(100ms), std::future_status::timeout);
  store->retry_now(RetryCause::network_changed);
  EXPECT_EQ(pause.wait_for(10s), std::future_status::ready);
  auto second = std::async(std::launch::async, [&] { store->pause(1h); });
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout) << "the same retry does not end another pause";

  PairingStore::Snapshot snapshot = store->take_snapshot(true, 1h);
  EXPECT_TRUE(snapshot.retry_now) << "no idle wait: a retry is pending";
  EXPECT_FALSE(snapshot.woken) << "a network change does not ask for a scan";
  store->retry_now(RetryCause::resumed);
  snapshot = store->take_snapshot(true, 1h);
  EXPECT_TRUE(snapshot.retry_now);
  EXPECT_TRUE(snapshot.woken) << "after a resume the engines are looked at and reported";
  EXPECT_FALSE(store->take_snapshot(false, 0ms).retry_now);
  store->close();
  EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace ombrix::worker
