#include "window/downloads.h"

#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8.h"

namespace ombrix::window {

namespace {

constexpr int kMaxNumber = 999;

// The last segment of the URL's path as the URL writes it (still
// percent-encoded), when the path is made of segments.
std::optional<std::u32string> last_path_segment(const url::Url& download_url) {
  if (download_url.has_opaque_path()) return std::nullopt;
  const std::string path = download_url.pathname();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
  return platform::to_code_points(std::string_view(path).substr(slash + 1));
}

std::u32string raw_name(const std::filesystem::path& proposed, const url::Url& download_url) {
  if (auto name = platform::to_code_points(proposed.filename().native()); name && !name->empty()) return *name;
  if (auto segment = last_path_segment(download_url)) return *segment;
  return {};
}

// Path separators and control characters (C0, DEL and C1) cannot be part of a
// name that a user later types or a tool later reads.
bool replaced_by_underscore(char32_t c) {
  return c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// White space is trimmed and leading dots are removed, again and again until
// the name starts with neither, so that it neither hides (" .profile") nor
// climbs (" ..").
std::string clean_name(std::u32string name) {
  for (char32_t& c : name) {
    if (replaced_by_underscore(c)) c = U'_';
  }
  std::u32string_view view(name);
  while (!view.empty() && platform::is_white_space(view.back())) view.remove_suffix(1);
  auto hides = [](char32_t c) { return c == U'.' || platform::is_white_space(c); };
  while (!view.empty() && hides(view.front())) view.remove_prefix(1);
  if (view.empty()) return std::string(kDefaultDownloadName);
  return platform::from_code_points(view);
}

// Follows symbolic links, like the web view when it creates the file.
bool entry_exists(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::filesystem::path download_path(const std::filesystem::path& folder,
                                    const std::filesystem::path& proposed,
                                    const url::Url& download_url) {
  const std::string name = clean_name(raw_name(proposed, download_url));
  std::filesystem::path candidate = folder / name;
  if (!entry_exists(candidate)) return candidate;

  // A dot at the very start does not begin a suffix: ".profile" is all stem.
  const std::size_t dot = name.rfind('.');
  const bool has_suffix = dot != std::string::npos && dot > 0;
  const std::string stem = has_suffix ? name.substr(0, dot) : name;
  const std::string suffix = has_suffix ? name.substr(dot) : std::string();
  for (int n = 1; n <= kMaxNumber; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + suffix);
    if (!entry_exists(candidate)) return candidate;
  }
  return candidate;
}

std::optional<std::filesystem::path> download_destination(
    const std::optional<std::filesystem::path>& folder, const std::filesystem::path& proposed,
    const url::Url& download_url) {
  if (!folder) return std::nullopt;
  return download_path(*folder, proposed, download_url);
}

std::optional<std::filesystem::path> download_to_reveal(
    bool succeeded, const std::optional<std::filesystem::path>& final_path) {
  if (!succeeded || !final_path) return std::nullopt;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(*final_path, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace ombrix::window
