// The job journal under fire: the program (ombrix-desktop --background) takes
// a stream of jobs from the development service, with a tool that answers at
// once, while the service refuses answers at random (503), and is killed with
// SIGKILL at random moments and started again, until every job is answered.
// Then it counts, from what the service received:
//   - answers lost: jobs handed out that never got an answer taken;
//   - answers taken twice: a second copy of an answer the service took;
//   - files left in the journal that are neither a waiting answer nor the history.
// A kill can land in two windows that no journal closes, and each is told
// apart: between the claim's answer and the claim's record (the service then
// hears nothing of that job, as when the computer loses power with the answer
// on the wire), and between the service taking an answer and the record's
// removal (the answer then goes again at the next start: delivery is at least
// once, and the service tells the repeat by its turn and hop). Anything else
// is a fault, and the program exits 1.
// First, the same program runs a stream of jobs against the service with
// TCP_NODELAY and without, side by side, for the jobs per second of each.
//   bench_crash_loop [PROGRAM, default build/ombrix-desktop] [JOBS, default 500]
//                    [REFUSED SHARE, default 0.3] [LONGEST LIFE in ms, default 1500]

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_service.h"
#include "work_area.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using devservice::WorkEndpoint;
namespace fs = std::filesystem;

constexpr char kAnswerPath[] = "/api/assist/agent-answer";

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

// A home with a paired computer and a claude that answers every job at once.
struct Home {
  fs::path root;
  fs::path journal() const { return root / "state" / "ombrix-desktop" / "journal"; }

  explicit Home(const fs::path& where) : root(where) {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "data" / "app.ombrix.desktop");
    write_script(root / "bin" / "claude",
                 "case \"$*\" in\n"
                 "  --version) echo '2.1.31 (Claude Code)' ;;\n"
                 "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools "
                 "--no-session-persistence' ;;\n"
                 "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
                 "  *) cat >/dev/null\n"
                 "     printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                 "\"result\":\"done\"}' ;;\n"
                 "esac");
    write_script(root / "shell",
                 "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + (root / "bin").string() + ":/usr/bin:/bin'");
    std::ofstream(root / "data" / "app.ombrix.desktop" / "agents.json")
        << R"({"device":"42","token":"omdev_)" << std::string(24, 'c') << R"("})";
  }
};

nlohmann::json job(size_t i) {
  return {{"token", "ommcp_job"},
          {"tools", {"read"}},
          {"turn", "t" + std::to_string(i)},
          {"hop", static_cast<int64_t>(i)},
          {"engine", "claude_code"},
          {"instructions", "be brief"},
          {"prompt", "say hi"}};
}

// The program in the background host's place, in a group of its own.
pid_t start_program(const std::string& program, const Home& home, const std::string& origin) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const std::string r = home.root.string();
  ::setenv("HOME", r.c_str(), 1);
  ::setenv("SHELL", (r + "/shell").c_str(), 1);
  ::setenv("TMPDIR", (r + "/tmp").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (r + "/state").c_str(), 1);
  ::setenv("OMBRIX_URL", origin.c_str(), 1);
  // No session bus: the host runs unreachable, which is all this needs.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + r + "/no-bus").c_str(), 1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::execl(program.c_str(), program.c_str(), "--background", static_cast<char*>(nullptr));
  ::_exit(127);
}

void end_program(pid_t pid, int signal) {
  ::kill(-pid, signal);
  ::kill(pid, signal);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> accepted_turns(const devservice::DevService& service) {
  std::vector<std::string> turns;
  for (const auto& request : service.requests_to(kAnswerPath)) {
    if (request.status != 200) continue;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    turns.push_back(body.is_object() && body.contains("turn") ? body["turn"].get<std::string>() : "?");
  }
  return turns;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Jobs per second of one uninterrupted run of `jobs` jobs, all answers taken.
double jobs_per_second(const std::string& program, const fs::path& scratch, bool nodelay, size_t jobs) {
  const Home home(scratch);
  devservice::DevService service;
  service.set_tcp_nodelay(nodelay);
  if (!service.start()) return 0;
  service.work().set_claim_hold_limit(200ms);
  // The first job is answered before the clock starts: start-up and the scan
  // are not what is measured.
  for (size_t i = 0; i <= jobs; ++i) service.work().push_job(job(i));
  const pid_t pid = start_program(program, home, service.origin());
  if (!wait_until([&] { return !accepted_turns(service).empty(); }, 60s)) return 0;
  const auto started = Clock::now();
  const bool done = wait_until([&] { return accepted_turns(service).size() >= jobs + 1; }, 300s);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  end_program(pid, SIGTERM);
  service.stop();
  return done ? static_cast<double>(jobs) / seconds : 0;
}

struct RunEnd {
  size_t handed;    // jobs handed out when the run was killed
  size_t accepted;  // answers taken by then
};

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : "build/ombrix-desktop").string();
  const size_t jobs = argc > 2 ? std::stoul(argv[2]) : 500;
  const double refused = argc > 3 ? std::stod(argv[3]) : 0.3;
  const int longest_life_ms = argc > 4 ? std::stoi(argv[4]) : 1500;
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/ombrix-crash-loop-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  const fs::path scratch = pattern;

  // Side by side: the development service with TCP_NODELAY and without.
  const size_t rate_jobs = 100;
  const double with_nodelay = jobs_per_second(program, scratch / "rate-nodelay", true, rate_jobs);
  const double without_nodelay = jobs_per_second(program, scratch / "rate-nagle", false, rate_jobs);
  std::printf("jobs per second, %zu jobs, nothing refused: TCP_NODELAY %.1f, without %.1f (%.1fx)\n", rate_jobs,
              with_nodelay, without_nodelay, without_nodelay > 0 ? with_nodelay / without_nodelay : 0.0);

  const Home home(scratch / "crash");
  devservice::DevService service;
  if (!service.start()) return 2;
  service.work().set_claim_hold_limit(200ms);
  devservice::Fault refusing = devservice::Fault::answer(503);
  refusing.chance = refused;
  service.work().set_fault(WorkEndpoint::answer, refusing);
  for (size_t i = 0; i < jobs; ++i) service.work().push_job(job(i));

  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<int> life(0, longest_life_ms);
  std::vector<RunEnd> killed;
  const auto started = Clock::now();
  while (service.work().queued_jobs() > 0 && killed.size() < 20 * jobs) {
    const pid_t pid = start_program(program, home, service.origin());
    std::this_thread::sleep_for(std::chrono::milliseconds(life(random)));
    end_program(pid, SIGKILL);
    // Whatever the dead program had on the wire reaches the record first.
    std::this_thread::sleep_for(20ms);
    killed.push_back({jobs - service.work().queued_jobs(), accepted_turns(service).size()});
  }
  // The last start, left alone until every answer it holds went out.
  service.work().clear_faults();
  const size_t claims_before = service.work().claims().size();
  const pid_t last = start_program(program, home, service.origin());
  const size_t handed = jobs - service.work().queued_jobs();
  // It claims again only once nothing waits.
  (void)wait_until(
      [&] {
        if (service.work().claims().size() <= claims_before) return false;
        for (const auto& entry : fs::directory_iterator(home.journal())) {
          if (entry.path().filename().string().starts_with("job-")) return false;
        }
        return true;
      },
      120s);
  // Time for a repeat, should one still come.
  std::this_thread::sleep_for(1s);
  end_program(last, SIGTERM);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  service.stop();

  // Which run each answer the service took came from.
  const std::vector<std::string> turns = accepted_turns(service);
  std::map<std::string, std::vector<size_t>> copies;
  for (size_t i = 0; i < turns.size(); ++i) copies[turns[i]].push_back(i);
  std::set<size_t> last_accepted_of_killed_run;  // the index of a run's last answer taken
  std::set<size_t> last_handed_of_killed_run;    // a run's last job handed out
  size_t previous = 0;
  for (const RunEnd& end : killed) {
    if (end.accepted > previous) last_accepted_of_killed_run.insert(end.accepted - 1);
    previous = end.accepted;
    if (end.handed > 0) last_handed_of_killed_run.insert(end.handed - 1);
  }
  std::set<std::string> ever_sent;
  size_t engine_failed = 0;
  for (const auto& request : service.requests_to(kAnswerPath)) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("turn")) continue;
    ever_sent.insert(body["turn"].get<std::string>());
    if (request.status == 200 && body.contains("failed")) ++engine_failed;
  }

  size_t lost = 0, lost_on_the_wire = 0, twice = 0, twice_in_the_window = 0;
  for (size_t i = 0; i < handed; ++i) {
    const std::string turn = "t" + std::to_string(i);
    auto it = copies.find(turn);
    if (it == copies.end()) {
      // Never sent at all, and the last job of a killed run: the kill came
      // before the claim was recorded.
      if (!ever_sent.contains(turn) && last_handed_of_killed_run.contains(i)) {
        ++lost_on_the_wire;
      } else {
        ++lost;
        std::printf("lost: %s\n", turn.c_str());
      }
      continue;
    }
    for (size_t c = 1; c < it->second.size(); ++c) {
      if (last_accepted_of_killed_run.contains(it->second[c - 1])) {
        ++twice_in_the_window;
      } else {
        ++twice;
        std::printf("taken twice: %s\n", turn.c_str());
      }
    }
  }
  size_t stray = 0;
  for (const auto& entry : fs::directory_iterator(home.journal())) {
    const std::string name = entry.path().filename().string();
    if (name == "history.json" || name == "lock") continue;
    ++stray;
    std::printf("left in the journal: %s\n", name.c_str());
  }

  const size_t taken = copies.size();
  std::printf("kills %zu, jobs handed out %zu of %zu, answers refused at random %.0f%%\n", killed.size(), handed,
              jobs, refused * 100);
  std::printf("answers taken %zu (of which engine_failed for a job killed mid-run: %zu), %.1f jobs per second "
              "over %.1f s\n",
              taken, engine_failed, static_cast<double>(taken) / seconds, seconds);
  std::printf("lost %zu; no answer because the kill came between claim and record %zu\n", lost, lost_on_the_wire);
  std::printf("taken twice %zu; sent again because the kill came between taken and recorded %zu\n", twice,
              twice_in_the_window);
  std::printf("journal files neither waiting nor history %zu\n", stray);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return lost == 0 && twice == 0 && stray == 0 ? 0 : 1;
}
