#pragma once
// What the worker benchmarks share: a home in which the worker finds a claude
// that is ready (it answers the probes, signed in) through a login shell that
// names its folder.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline void write_script(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

// Writes `home`/bin/claude and `home`/shell, and points HOME and SHELL at them.
inline void make_home_with_ready_claude(const std::filesystem::path& home) {
  std::filesystem::create_directories(home / "bin");
  write_script(home / "bin" / "claude",
               "case \"$*\" in\n"
               "  --version) echo '2.1.31' ;;\n"
               "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
               "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
               "esac");
  write_script(home / "shell",
               "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + (home / "bin").string() + ":/usr/bin:/bin'");
  ::setenv("SHELL", (home / "shell").c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace bench
