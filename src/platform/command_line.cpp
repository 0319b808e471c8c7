/*
 * Each call asks the system afresh, and a failed lookup comes back as an empty result instead of
 * an exception.
 */
#include "platform/command_line.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <filesystem>

namespace ombrix::platform {

std::vector<std::string> process_command_line() {
  // The arguments as the kernel keeps them: each one ended by a NUL byte.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> argv;
  std::size_t start = 0;
  // Empty arguments are kept: the five bytes a, NUL, NUL, b, NUL give "a", "" and "b", and the
  // closing NUL adds no fourth entry.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    // Without a final NUL the rest still counts as an argument, and start then passes the size,
    // ending the loop.
    if (end == std::string::npos) end = bytes.size();
    argv.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return argv;
}

std::string process_executable() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

std::string process_working_directory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

}  // namespace ombrix::platform
