// ombrix-dev-service: serves the development service until interrupted.
//   ombrix-dev-service [--port N] [--demo] [--autopilot]
// The first line on standard output is the origin (default: a free port).
// --demo       acts like the real service towards the program (device tokens it
//              did not issue are refused) and prints one line per demo step
// --autopilot  --demo, and the web app pairs and sends one job by itself

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#include "demo_area.h"
#include "demo_steps.h"
#include "dev_service.h"
#include "work_area.h"

int main(int argc, char** argv) {
  int port = 0;
  bool demo = false;
  bool autopilot = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--demo") == 0) {
      demo = true;
    } else if (std::strcmp(argv[i], "--autopilot") == 0) {
      demo = autopilot = true;
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--demo] [--autopilot]\n", argv[0]);
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server threads inherit the mask

  devservice::DevService service;
  std::mutex output;  // steps come from the server's threads, one line at a time
  auto print = [&output](const std::string& line) {
    std::lock_guard lock(output);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  if (demo) {
    service.work().set_token_check(true);
    service.demo().set_autopilot(autopilot);
    service.demo().set_announcer(print);
    service.set_observer([&print](const devservice::RecordedRequest& request, const std::string& response_body) {
      if (auto step = devservice::describe_step(request, response_body)) print(*step);
    });
  }
  if (!service.start("127.0.0.1", port)) {
    std::fprintf(stderr, "ombrix-dev-service: cannot listen on port %d\n", port);
    return 1;
  }
  print(service.origin());

  int received = 0;
  sigwait(&signals, &received);
  service.set_observer(nullptr);
  service.demo().set_announcer(nullptr);
  service.stop();
  return 0;
}
