#pragma once
// GUI-test support: a paired computer with a scripted claude that the login
// shell finds, as the program's worker sees it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "harness.h"

namespace e2e {

inline void write_script(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

// A claude that answers its probes as a signed-in 2.1.31 and runs `job` (shell
// text) for a job; a login shell that finds it; both in `home`. The
// environment to launch the program with.
inline std::map<std::string, std::optional<std::string>> install_claude(const std::filesystem::path& home,
                                                                        const std::string& job) {
  const std::filesystem::path bin = home / "tools";
  write_script(bin / "claude",
               "case \"$*\" in\n"
               "  --version) echo '2.1.31' ;;\n"
               "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
               "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
               "  *) cat >/dev/null\n" + job + "\n ;;\nesac");
  write_script(home / "login-shell", "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + bin.string() + ":/usr/bin:/bin'");
  return {{"SHELL", (home / "login-shell").string()}};
}

// The same in the harness's HOME.
inline std::map<std::string, std::optional<std::string>> install_claude(GuiHarness& harness, const std::string& job) {
  return install_claude(harness.home(), job);
}

// A job's tool output that answers `text`.
inline std::string claude_answers(const std::string& text) {
  return "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"" + text +
         "\"}'";
}

// agents.json with a valid token: the computer is paired.
inline void pair_computer(GuiHarness& harness) {
  std::filesystem::create_directories(harness.data_dir());
  std::ofstream(harness.data_dir() / "agents.json")
      << R"({"device":"7","token":"omdev_)" << std::string(24, 'k') << R"("})";
}

inline nlohmann::json claude_job(const std::string& turn) {
  return {{"token", "ommcp_job"}, {"tools", nlohmann::json::array()}, {"turn", turn}, {"hop", 1},
          {"engine", "claude_code"}, {"instructions", "i"}, {"prompt", "p"}, {"timeoutSeconds", 600}};
}

// settings.ini in the program's configuration folder.
inline void write_settings(GuiHarness& harness, const std::string& agent_host_group) {
  std::filesystem::create_directories(harness.config_dir());
  std::ofstream(harness.config_dir() / "settings.ini") << "[agent-host]\n" << agent_host_group;
}

}  // namespace e2e
