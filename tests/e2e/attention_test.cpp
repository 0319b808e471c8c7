// Notices for what only the person can mend reach the desktop's notification
// service, at most one per kind and engine, naming no secret; choosing one
// brings the window back. The debug trace follows the same jobs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "harness.h"
#include "notification_recorder.h"
#include "window_manager.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDeviceToken = "omdev_" + std::string(24, 'd');
const std::string kJobToken = "ommcp_secretjobtoken";
const std::string kPrompt = "the secret prompt";

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

nlohmann::json job(const std::string& engine, const std::string& turn) {
  return {{"token", kJobToken}, {"tools", nlohmann::json::array()}, {"turn", turn}, {"hop", 1},
          {"engine", engine},   {"instructions", "i"},              {"prompt", kPrompt}, {"timeoutSeconds", 60}};
}

TEST(Attention, SignedOutAndMissingToolsAreNoticedOnceAndChoosingOneRaisesTheWindow) {
  GuiHarness harness;
  NotificationRecorder recorder(harness.bus_address());
  Child wm = start_window_manager(harness);
  const fs::path bin = harness.home() / "tools";
  // Ready by its probes, but every run says the sign-in is gone.
  write_script(bin / "claude",
               "case \"$*\" in\n"
               "  --version) echo '2.1.31' ;;\n"
               "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
               "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
               "  *) echo 'Invalid API key · Please run /login' >&2; exit 1 ;;\n"
               "esac");
  write_script(harness.home() / "login-shell",
               "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + bin.string() + ":/usr/bin:/bin'");
  fs::create_directories(harness.data_dir());
  std::ofstream(harness.data_dir() / "agents.json") << R"({"device":"7","token":")" << kDeviceToken << R"("})";
  auto& work = harness.service().work();
  work.set_claim_hold_limit(200ms);
  devservice::Fault first_report_fails = devservice::Fault::answer(500);
  first_report_fails.times = 1;
  work.set_fault(devservice::WorkEndpoint::report, first_report_fails);
  work.push_job(job("claude_code", "t1"));
  work.push_job(job("claude_code", "t2"));
  work.push_job(job("codex", "t3"));  // codex is not installed

  Child program = harness.launch({}, {{"SHELL", (harness.home() / "login-shell").string()},
                                      {"G_MESSAGES_DEBUG", "ombrix"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(work.wait_for_answer(kPatience, 2)) << program.stderr_text();
  ASSERT_TRUE(recorder.wait_for(2, kPatience)) << program.stderr_text();
  // The second signed-out job's notice was decided once the trace says so,
  // and the claim after the last job comes back empty.
  ASSERT_TRUE(eventually([&] {
    const std::string trace = program.stderr_text();
    return trace.find("notice: signed-out-claude_code already shown within the hour") != std::string::npos &&
           trace.find("claim: held, no job") != std::string::npos;
  })) << program.stderr_text();

  const auto notices = recorder.notifications();
  ASSERT_EQ(notices.size(), 2u) << "the second signed-out job is not noticed again within the hour";
  EXPECT_EQ(notices[0].summary, "claude is signed out");
  EXPECT_EQ(notices[0].body, "claude is signed out on this computer. Run `claude` once in a terminal to sign in.");
  EXPECT_EQ(notices[1].summary, "codex was not found");
  for (const auto& notice : notices) {
    const std::string all = notice.app_name + notice.summary + notice.body;
    for (const std::string& secret : {kDeviceToken, kJobToken, kPrompt}) {
      EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
  }

  // The trace followed the jobs and named no secret.
  const std::string trace = program.stderr_text();
  for (const char* line : {"ombrix-DEBUG: ", "scan: claude_code: ready, version 2.1.31, sign-in subscription",
                           "scan: codex: not ready (not_found)", "report: sent, work allowed",
                           "claim: answered with a job", "job: engine claude_code, limit 60 s, took ",
                           " ms, outcome signed_out", "tool: exited with status 1",
                           "job: engine codex, limit 60 s", "outcome engine_missing", "claim: held, no job",
                           "notice: signed-out-claude_code\n",
                           "notice: signed-out-claude_code already shown within the hour",
                           "ombrix: could not report to ombrix: ombrix answered 500\n",
                           "back-off: waiting "}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\nin:\n" << trace;
  }
  // The first back-off is 2 s, of which a random upper half is waited.
  if (const size_t at = trace.find("back-off: waiting "); at != std::string::npos) {
    const long waited = std::stol(trace.substr(at + 18));
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 2000);
  }
  for (const std::string& secret : {kDeviceToken, kJobToken, kPrompt, std::string("Invalid API key")}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  }

  // --status beside the open window: it reports, hands nothing over and leaves the window be.
  const fs::path status_out = harness.home() / "status.txt";
  Child status = harness.start({OMBRIX_PROGRAM, "--status"},
                               {{"SHELL", (harness.home() / "login-shell").string()}}, status_out);
  EXPECT_EQ(status.wait_exit(kPatience), 0);
  EXPECT_NE(read_file(status_out).find("pairing         device 7\n"), std::string::npos) << read_file(status_out);
  EXPECT_EQ(read_file(status_out).find(kDeviceToken), std::string::npos);
  EXPECT_TRUE(visible(harness, program));

  // Minimised, then the notice is chosen: the window comes back. Weston
  // offers a Wayland client no way to raise its own window (it has no
  // activation protocol), so this part holds on X11 alone.
  if (display_server() == DisplayServer::wayland) return;
  harness.choose(program, {"Window", "Minimize"});
  ASSERT_TRUE(eventually([&] { return !visible(harness, program); })) << "minimised";
  recorder.choose(notices[0].id, "default");
  EXPECT_TRUE(eventually([&] { return visible(harness, program); })) << "choosing the notice shows the window";
}

// In English, and in the person's language where it has a catalogue.
TEST(Attention, ARefusedPairingIsNoticedInThePersonsLanguage) {
  struct Case {
    std::string language;
    std::string summary;
    std::string body_start;
  };
  for (const Case& c : {Case{"", "ombrix no longer accepts this computer", "ombrix refused this computer's pairing"},
                        Case{"de", "ombrix akzeptiert diesen Computer nicht mehr",
                             "ombrix hat die Kopplung dieses Computers abgelehnt"}}) {
    SCOPED_TRACE(c.language);
    GuiHarness harness;
    NotificationRecorder recorder(harness.bus_address());
    fs::create_directories(harness.data_dir());
    std::ofstream(harness.data_dir() / "agents.json") << R"({"device":"7","token":")" << kDeviceToken << R"("})";
    harness.service().work().set_token_check(true);  // the token is not accepted

    Child program = harness.launch({}, c.language.empty() ? std::map<std::string, std::optional<std::string>>{}
                                                          : in_language(c.language));
    ASSERT_TRUE(harness.main_window(program));
    ASSERT_TRUE(recorder.wait_for(1, kPatience)) << program.stderr_text();
    const auto notice = recorder.notifications().front();
    EXPECT_EQ(notice.summary, c.summary);
    EXPECT_TRUE(notice.body.starts_with(c.body_start)) << notice.body;
    EXPECT_EQ((notice.summary + notice.body).find(kDeviceToken), std::string::npos);
    EXPECT_EQ(program.stderr_text().find("ombrix-DEBUG"), std::string::npos) << "no trace unless asked for";
  }
}

}  // namespace
}  // namespace e2e
