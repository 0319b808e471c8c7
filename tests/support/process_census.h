#pragma once
// Test support: which processes live, in a process group or as children of
// one, read from /proc.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::testing {

// One live process (not a zombie) as /proc/<pid>/stat shows it.
struct ProcessEntry {
  pid_t pid = 0;
  std::string comm;  // its name, at most 15 bytes
  pid_t ppid = 0;
  pid_t pgrp = 0;
};

// Every live process.
inline std::vector<ProcessEntry> live_processes() {
  std::vector<ProcessEntry> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid pgrp ..."; comm may hold spaces and parentheses.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    ProcessEntry process{std::stoi(name), stat.substr(open + 1, close - open - 1), 0, 0};
    if (!(rest >> state >> process.ppid >> process.pgrp) || state == 'Z' || state == 'X') continue;
    found.push_back(std::move(process));
  }
  return found;
}

// Live processes whose process group is `pgid`.
inline std::vector<pid_t> live_processes_in_group(pid_t pgid) {
  std::vector<pid_t> found;
  for (const ProcessEntry& process : live_processes()) {
    if (process.pgrp == pgid) found.push_back(process.pid);
  }
  return found;
}

// Live children of `parent` whose name starts with `prefix`.
inline std::vector<pid_t> live_children_named(pid_t parent, const std::string& prefix) {
  std::vector<pid_t> found;
  for (const ProcessEntry& process : live_processes()) {
    if (process.ppid == parent && process.comm.starts_with(prefix)) found.push_back(process.pid);
  }
  return found;
}

// SIGKILL takes effect asynchronously; give the group a generous moment to empty.
inline bool group_empties(pid_t pgid, std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (!live_processes_in_group(pgid).empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Whether `pid` is a live process (not a zombie waiting for its parent).
inline bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// SIGKILL takes effect asynchronously; give the process a generous moment to go.
inline bool ends_within(pid_t pid, std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (alive(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ombrix::testing
