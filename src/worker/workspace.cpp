#include "worker/workspace.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>
#include <variant>

#include "platform/random_bytes.h"

namespace ombrix::worker {

namespace {

std::filesystem::path temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

}  // namespace

Workspace::~Workspace() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<Workspace> make_workspace() {
  auto bytes = platform::random_bytes(8);
  const auto* random = std::get_if<std::vector<std::uint8_t>>(&bytes);
  if (!random) return std::nullopt;

  const std::filesystem::path parent = temp_dir();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::nullopt;
  std::filesystem::path path = parent / ("ombrix-agent-" + hex(*random));
  // mkdir, not create_directories: an entry that already exists (perhaps
  // someone else's, perhaps a link) must fail rather than be used.
  if (::mkdir(path.c_str(), 0700) != 0) return std::nullopt;
  Workspace workspace(path);
  if (::mkdir((path / "work").c_str(), 0700) != 0) return std::nullopt;  // removed by ~Workspace
  return workspace;
}

}  // namespace ombrix::worker
