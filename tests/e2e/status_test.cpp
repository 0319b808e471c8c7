// `ombrix-desktop --status` (and --help, --version) run as a person runs them:
// no display, no bus, against the development service and scripted tools.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "dev_service.h"
#include "harness.h"
#include "product/identity.h"
#include "support/raw_http_server.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A fixed, recognisable text of 30 characters, so that a plain search of the output tells whether
// the token leaked.
const std::string kToken = "omdev_" + std::string(24, 's');

// What one run left behind. A status of -1 means that the program could not be started or gave no
// exit status in time; in the first case both texts are empty.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Gives each test a temporary directory that serves as home, data, config and tools directory, and
// a development service of its own. A test first puts tools and pairing in place, then calls run()
// as often as it needs; the files stay between the runs of one test.
class StatusTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's, so it needs a string it may change. root_ is set
  // only after that has succeeded. A failed assertion here makes GoogleTest skip the test body,
  // but TearDown still runs.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ombrix-status-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(bin());
    ASSERT_TRUE(service_.start());
    // The login shell names the tools' directory.
    script(root_ / "login-shell", "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + bin().string() + ":/usr/bin:/bin'");
  }
  void TearDown() override {
    service_.stop();
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // This directory is not on the PATH that run() sets, which is /usr/bin:/bin. The program learns
  // of it only from the output of the login shell script.
  fs::path bin() const { return root_ / "tools"; }
  fs::path data_dir() const { return root_ / "data/app.ombrix.desktop"; }

  // The stream is a temporary that closes at the end of its statement. The script is thus fully
  // written and no longer open for writing when it is run; Linux refuses to execute a file that is
  // open for writing.
  static void script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  void install_claude(const std::string& sign_in) {
    script(bin() / "claude", "case \"$*\" in\n"
                             "  --version) echo '2.1.31 (Claude Code)' ;;\n"
                             "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
                             "  'auth status') echo '" + sign_in + "' ;;\n"
                             "esac");
  }

  // Writes the pairing below root_/data, which run() hands to the program as XDG_DATA_HOME. Tests
  // that call this between two runs change the pairing and nothing else.
  void pair() {
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "agents.json") << R"({"device":"device-7","token":")" << kToken << R"("})";
  }

  // Runs the program to its end (at most 60 s) with a clean environment,
  // started through `launcher` (a program and its arguments) when one is given.
  Finished run(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& extra = {},
               const std::vector<std::string>& launcher = {}) {
    // Built from nothing, so no variable of the test's own process leaks in. Being a map, it holds
    // one value for each name, and an entry in extra replaces the default.
    std::map<std::string, std::string> env = {
        {"HOME", root_.string()},
        {"PATH", "/usr/bin:/bin"},
        {"SHELL", (root_ / "login-shell").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"OMBRIX_URL", service_.origin()},
        {"LANG", "C.UTF-8"},
        // No system bus: the machine's own NetworkManager is never asked.
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (root_ / "no-system-bus").string()},
    };
    // An entry with a value sets or replaces the variable; one with nullopt removes it.
    for (const auto& [name, value] : extra) {
      if (value) {
        env[name] = *value;
      } else {
        env.erase(name);
      }
    }
    // All strings are stored before the first pointer is taken. A later push_back could move them,
    // and a short string keeps its characters inside the object, so earlier pointers would dangle.
    // The same holds for the arguments below.
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The launcher's words come first, which makes argv[0] the launcher when there is one.
    // posix_spawn does not search PATH, so a launcher has to be given by its path.
    std::vector<std::string> argv_text = launcher;
    argv_text.push_back(OMBRIX_PROGRAM);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Output goes to files and not to pipes: a pipe that nobody reads while the program runs could
    // fill up and block it. O_TRUNC below clears what an earlier run of the same test wrote.
    const fs::path out = root_ / "out", err = root_ / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A group of its own, which is what Child kills when the run overstays.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself; any value but 0 means there is no child to wait
    // for, and the default result with status -1 goes back.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    Finished result;
    if (rc != 0) return result;
    Child child(pid, {});
    // No exit status within the time allowed becomes -1, which differs from every normal exit
    // status (0 to 255). The files are read only after this wait, when the program has finished
    // writing.
    result.status = child.wait_exit(kPatience).value_or(-1);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
  }

  fs::path root_;
  devservice::DevService service_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(StatusTest, PairedWithAReadyToolShowsEverythingButTheToken) {
  install_claude(R"({"loggedIn":true,"authMethod":"claude.ai"})");
  pair();
  const Finished text = run({"--status"});
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  // Most entries end in a newline so that the whole value is compared: "ready" followed by more
  // text would not match. The engine entries span several lines and so fix the order of the fields
  // too. Names are padded to 16 columns, the indent of a field included.
  for (const std::string& line : std::vector<std::string>{
           "version         " + std::string(ombrix::product::kVersion) + "\n",
           "service         " + service_.origin() + "/\n",
           "pairing         device device-7\n",
           "login shell     " + (root_ / "login-shell").string() + "\n",
           "shell PATH      " + bin().string() + ":/usr/bin:/bin\n",
           "proxy           none (direct)\n",
           "host            not running\n",
           "engine          claude_code\n  state         ready\n  version       2.1.31\n"
           "  sign-in       subscription\n  path          " + (bin() / "claude").string() + "\n",
           "engine          codex\n  state         not ready (not_found)\n",
       }) {
    EXPECT_TRUE(has(text.out, line)) << "missing: " << line << "in:\n" << text.out;
  }
  // The time in the brackets differs from run to run, so the match stops just before it.
  EXPECT_TRUE(has(text.out, "health          answers (200 in ")) << text.out;
  // As the kernel's routes say, on this machine (NetworkManager's answer is
  // tested against a stand-in of it).
  EXPECT_TRUE(has(text.out, "\nnetwork         available\n") || has(text.out, "\nnetwork         none\n")) << text.out;
  // No newline at the end, since further directories may follow those of the login shell.
  EXPECT_TRUE(has(text.out, "search path     " + bin().string() + ":/usr/bin:/bin")) << text.out;
  EXPECT_FALSE(has(text.out + text.err, kToken)) << "the token is never shown";
  // Counted before the JSON run below, which makes a health check of its own.
  EXPECT_EQ(service_.requests_to("/api/health").size(), 1u);
  EXPECT_EQ(service_.requests_to("/api/health")[0].header("user-agent"),
            "ombrix-desktop/" + std::string(ombrix::product::kVersion));
  EXPECT_TRUE(service_.requests_to("/api/assist/agent-report").empty()) << "status reports nothing";

  const Finished json = run({"--status", "--json"});
  EXPECT_EQ(json.status, 0);
  // With exceptions switched off, text that is not JSON gives a discarded value. The check for an
  // object then fails and prints the output, where a throw would hide it.
  const auto doc = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << json.out;
  // Compares the whole object, so an extra key, such as one holding the token, would fail as well.
  EXPECT_EQ(doc["pairing"], (nlohmann::json{{"device", "device-7"}, {"paired", true}}));
  EXPECT_EQ(doc["service"]["answers"], true);
  EXPECT_EQ(doc["engines"][0]["ready"], true);
  EXPECT_EQ(doc["engines"][0]["signIn"], "subscription");
  // The engines keep a fixed order: claude_code at index 0, codex at index 1. No codex script is
  // installed, hence not_found.
  EXPECT_EQ(doc["engines"][1]["reason"], "not_found");
  EXPECT_EQ(doc["usable"], true);
  EXPECT_TRUE(doc["network"].is_boolean()) << json.out;
  EXPECT_EQ(doc["host"], (nlohmann::json{{"running", false}, {"window", false}, {"paused", false}, {"job", nullptr}}))
      << "no agent host runs (and there is no session bus)";
  EXPECT_FALSE(has(json.out, kToken));
}

// Started with SIGCHLD ignored, the kernel would reap every child as it
// exits: the login shell and the probes would all fail unless the program
// gives SIGCHLD its default back.
TEST_F(StatusTest, AnInheritedIgnoredSigchldHidesNoTool) {
  install_claude(R"({"loggedIn":true,"authMethod":"claude.ai"})");
  pair();
  // An ignored signal stays ignored across exec, so env can set SIGCHLD to ignored and then become
  // the program.
  const Finished shown = run({"--status", "--json"}, {}, {"/usr/bin/env", "--ignore-signal=CHLD"});
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  const auto doc = nlohmann::json::parse(shown.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << shown.out;
  // The path shows that the login shell's result was collected; the ready engine below shows the
  // same for the probes of the tool.
  EXPECT_EQ(doc["loginShell"]["path"], bin().string() + ":/usr/bin:/bin");
  EXPECT_EQ(doc["engines"][0]["ready"], true) << doc["engines"][0];
}

// Status 1 has two causes here. The first run lacks both a pairing and a ready tool; pair() then
// removes the first cause, so the second run shows that a signed-out tool is enough on its own.
TEST_F(StatusTest, NotPairedOrNoToolReadyExitsOne) {
  install_claude(R"({"loggedIn":false})");
  const Finished unpaired = run({"--status"});
  EXPECT_EQ(unpaired.status, 1) << unpaired.out << unpaired.err;
  EXPECT_TRUE(has(unpaired.out, "pairing         not paired\n")) << unpaired.out;
  EXPECT_TRUE(has(unpaired.out, "engine          claude_code\n  state         not ready (signed_out)\n"))
      << unpaired.out;

  pair();
  const Finished signed_out = run({"--status", "--json"});
  EXPECT_EQ(signed_out.status, 1) << "paired, but the only tool is signed out";
  const auto doc = nlohmann::json::parse(signed_out.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << signed_out.out;
  EXPECT_EQ(doc["engines"][0]["reason"], "signed_out");
  EXPECT_EQ(doc["usable"], false);
}

TEST_F(StatusTest, AServiceThatDoesNotAnswerIsSaidSo) {
  install_claude(R"({"loggedIn":true,"authMethod":"claude.ai"})");
  pair();
  // A loopback port that was free a moment ago: nothing listens there.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces leave the port at 0, which asks the kernel for a free one; getsockname then tells
  // which it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(sock);
  // The port is stored in network byte order, so ntohs has to turn it round before it is printed.
  const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const Finished down = run({"--status", "--json"}, {{"OMBRIX_URL", origin}});
  EXPECT_EQ(down.status, 0) << "paired with a ready tool: usable once the service is back";
  const auto doc = nlohmann::json::parse(down.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << down.out;
  EXPECT_EQ(doc["service"]["answers"], false);
  // Null and not a number, because no HTTP response arrived that could carry a status.
  EXPECT_EQ(doc["service"]["status"], nullptr);
  EXPECT_TRUE(doc["service"]["error"].is_string());
  EXPECT_TRUE(has(run({"--status"}, {{"OMBRIX_URL", origin}}).out, "health          does not answer ("));
}

// The health check has 10 s in all, and keeps a few KiB of what it is sent:
// neither a trickle fast enough for the slow-transfer rule nor a flood holds
// `--status` or fills its memory.
TEST_F(StatusTest, AHealthPathThatTricklesOrFloodsIsGivenUpOn) {
  using ombrix::testing::RawHttpServer;
  using ombrix::testing::RawRequest;
  // Both handlers hold this string by reference, so it is declared ahead of them and outlives the
  // servers made in the loop. It lacks the blank line that ends the headers; each handler adds its
  // own length and that line.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* name;
    RawHttpServer::Handler handler;
    std::string error;  // a part of the reason given
  };
  const Case cases[] = {
      {"2 KiB a second",
       [&head](RawHttpServer& server, int fd, const RawRequest&) {
         if (!server.send_all(fd, head + "Content-Length: 100000000\r\n\r\n")) return;
         // Sends 2048 bytes, then waits ten times 100 ms, which makes about 2 KiB a second. The
         // 100000000 bytes promised would take over 13 hours. The wait is cut into short pieces so
         // that a stopping server is noticed soon, and the loop ends when a send fails.
         while (server.send_all(fd, std::string(2048, ' '))) {
           for (int i = 0; i < 10 && !server.stopping(); ++i) std::this_thread::sleep_for(100ms);
         }
       },
       "timed out"},
      {"a MiB at once",
       [&head](RawHttpServer& server, int fd, const RawRequest&) {
         (void)server.send_all(fd, head + "Content-Length: 1048576\r\n\r\n" + std::string(1 << 20, ' '));
       },
       "larger than 64 KiB"},
  };
  pair();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Made anew for each case and gone at the end of the round; its origin takes the place of the
    // development service for this run.
    RawHttpServer health(tc.handler);
    const auto started = std::chrono::steady_clock::now();
    const Finished shown = run({"--status", "--json"}, {{"OMBRIX_URL", health.origin()}});
    // The 10 s, with room for a loaded machine; the run itself gives up at 60 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // Paired, but no tool is installed, so the status is 1 whatever becomes of the health check.
    EXPECT_EQ(shown.status, 1) << shown.out << shown.err;
    const auto doc = nlohmann::json::parse(shown.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << shown.out;
    // The server did send a 200 in its head. That is not enough: a body that does not end in time
    // or is too large makes the whole check count as unanswered.
    EXPECT_EQ(doc["service"]["answers"], false);
    EXPECT_TRUE(doc["service"]["error"].is_string() && has(doc["service"]["error"].get<std::string>(), tc.error))
        << doc["service"];
  }
}

TEST_F(StatusTest, TheProxyIsShownWithoutItsLogin) {
  pair();
  const Finished shown = run({"--status"}, {{"HTTPS_PROXY", "http://hunter2token@127.0.0.1:9"}});
  EXPECT_TRUE(has(shown.out, "proxy           http://***@127.0.0.1:9 (environment)\n")) << shown.out;
  EXPECT_FALSE(has(shown.out + shown.err, "hunter2"));
  // The development service is up and would have answered a direct request, so the failure shows
  // that the proxy was used.
  EXPECT_TRUE(has(shown.out, "health          does not answer (")) << "the health check went through the proxy";
}

// GNOME's proxy settings in GSettings' key file: a proxy with a login, which
// the desktop's resolver names for every URL.
TEST_F(StatusTest, TheDesktopsProxyAndWhereItCameFrom) {
  pair();
  fs::create_directories(root_ / "config/glib-2.0/settings");
  std::ofstream(root_ / "config/glib-2.0/settings/keyfile")
      << "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
         "[system/proxy/http]\nhost='127.0.0.1'\nport=9\nuse-authentication=true\n"
         "authentication-user='me'\nauthentication-password='hunter2'\n";
  // The first entry selects the backend that reads the file above; the second presents the session
  // as GNOME.
  const std::map<std::string, std::string> desktop = {{"GSETTINGS_BACKEND", "keyfile"},
                                                      {"XDG_CURRENT_DESKTOP", "GNOME"}};
  // One round: extra is added to the desktop's variables, line is the text expected after the
  // proxy label, and source is the matching proxySource in the JSON.
  struct Case {
    const char* name;
    std::map<std::string, std::string> extra;
    std::string line;
    const char* source;
  };
  const std::vector<Case> cases = {
      {"DesktopSettings", {}, "http://***@127.0.0.1:9 (desktop settings)", "desktop settings"},
      {"TheEnvironmentWins", {{"http_proxy", "127.0.0.1:8"}}, "http://127.0.0.1:8 (environment)", "environment"},
      {"TheDummyResolverIsDirect", {{"GIO_USE_PROXY_RESOLVER", "dummy"}}, "none (direct)", "none"},
      {"WithoutSchemasNothingChanges", {{"XDG_DATA_DIRS", (root_ / "no-schemas").string()}}, "none (direct)", "none"},
      {"WithoutGlibNetworkingNothingChanges", {{"GIO_MODULE_DIR", (root_ / "no-modules").string()}}, "none (direct)",
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::optional<std::string>> env(desktop.begin(), desktop.end());
    // insert keeps a key that is already there, so a case can add variables but not replace those
    // of the desktop; no case above repeats one of them.
    env.insert(c.extra.begin(), c.extra.end());
    const Finished text = run({"--status"}, env);
    EXPECT_EQ(text.status, 1) << text.out << text.err;  // paired, but no tool
    EXPECT_TRUE(has(text.out, "proxy           " + c.line + "\n")) << text.out;
    EXPECT_FALSE(has(text.out + text.err, "hunter2"));
    const Finished json = run({"--status", "--json"}, env);
    const auto doc = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << json.out << json.err;
    EXPECT_EQ(doc["proxySource"], c.source);
  }
}

TEST_F(StatusTest, HelpVersionAndUnknownOptions) {
  const Finished help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(has(help.out, "--status")) << help.out;
  const Finished version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "ombrix-desktop " + std::string(ombrix::product::kVersion) + "\n");
  const Finished unknown = run({"--frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  // The whole of stderr is compared, so nothing else may be printed there. stdout stays empty,
  // which keeps the message out of the way of a script that reads it.
  EXPECT_EQ(unknown.err, "ombrix: unknown option --frobnicate (try --help)\n");
  EXPECT_TRUE(unknown.out.empty());
}

// The person's language, as LANGUAGE names it (under a locale other than C): the
// help and the report in German, lined up for the longer German names, and
// the JSON for scripts unchanged; a language without a catalogue is English.
TEST_F(StatusTest, HelpAndReportInThePersonsLanguageAndTheJsonAsItIs) {
  install_claude(R"({"loggedIn":true,"authMethod":"claude.ai"})");
  pair();
  const auto german = in_language("de");
  const Finished help = run({"--help"}, german);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Aufruf: ombrix-desktop [LINK]\n        ombrix-desktop --status")) << help.out;
  EXPECT_TRUE(has(help.out, "  -h, --help     zeigt diese Hilfe\n")) << help.out;

  const Finished text = run({"--status"}, german);
  EXPECT_EQ(text.status, 0) << text.err;
  // The values start at column 16 as in English: Erreichbarkeit has 14 letters and two spaces
  // after it, Kopplung has 8 and eight spaces.
  for (const std::string& line : std::vector<std::string>{
           "Kopplung        Gerät device-7\n", "Proxy           keiner (direkt)\n",
           "Agent-Host      läuft nicht\n",
           "Werkzeug        claude_code\n  Zustand       bereit\n  Version       2.1.31\n"
           "  Anmeldung     Abonnement\n",
           "Werkzeug        codex\n  Zustand       nicht bereit (not_found)\n"}) {
    EXPECT_TRUE(has(text.out, line)) << "missing: " << line << "in:\n" << text.out;
  }
  EXPECT_TRUE(has(text.out, "Erreichbarkeit  antwortet (200 in ")) << text.out;

  const Finished json = run({"--status", "--json"}, german);
  const auto doc = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << json.out;
  // The German report says Abonnement for this same value; the JSON keeps the word that scripts
  // compare with.
  EXPECT_EQ(doc["engines"][0]["signIn"], "subscription");
  EXPECT_EQ(doc["host"]["running"], false);

  const Finished unknown_language = run({"--help"}, in_language("xx"));
  EXPECT_TRUE(unknown_language.out.starts_with("Usage: ombrix-desktop")) << unknown_language.out;
}

}  // namespace
}  // namespace e2e
