#include "window/scheme_registration.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/ascii.h"
#include "product/identity.h"

namespace ombrix::window {

namespace {

constexpr std::string_view kEntryGroup = "[Desktop Entry]";
constexpr std::string_view kCacheGroup = "[MIME Cache]";
constexpr std::string_view kDefaultsGroup = "[Default Applications]";
constexpr std::string_view kAddedGroup = "[Added Associations]";

std::string scheme_mime_type() { return "x-scheme-handler/" + std::string(product::kDeepLinkScheme); }

// Blanks around keys and values, and the carriage return of a file that was
// saved with CRLF line ends.
std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool holds_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The Exec value: the program path as one quoted argument, then %u for the
// link. Three layers of escaping apply, outermost last when writing: inside
// the quotes '"', '`', '$' and '\' take a backslash; a literal '%' is written
// "%%" so that it is no field code; and the file's string escaping doubles
// every backslash once more (so one '\' in the path becomes four). A path
// with a '%' in it goes after /usr/bin/env: GLib and systemd look for the
// program before they undo "%%", and would find none.
std::string exec_value(std::string_view program) {
  std::string quoted;
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::string value = program.find('%') != std::string_view::npos ? "/usr/bin/env \"" : "\"";
  for (char c : quoted) {
    if (c == '%') value += "%%";
    else if (c == '\\') value += "\\\\";
    else value += c;
  }
  value += "\" %u";
  return value;
}

std::string fresh_entry(const std::string& exec) {
  std::string entry(kEntryGroup);
  entry += "\nType=Application\nName=";
  entry += product::kProductName;
  entry += "\nExec=" + exec;
  entry += "\nTerminal=false\nMimeType=" + scheme_mime_type();
  entry += ";\nNoDisplay=true\n";
  return entry;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The key of a "Key=value" line (blanks around '=' do not count), or nothing
// for comments, blank lines and group headers.
std::optional<std::string_view> key_of(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '[') return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim_blanks(trimmed.substr(0, equals));
}

std::string_view value_of(std::string_view line) {
  return trim_blanks(line.substr(line.find('=') + 1));
}

// The parts of a list separated by `separator`, empty ones left out.
std::vector<std::string_view> split_list(std::string_view list, char separator = ':') {
  std::vector<std::string_view> parts;
  while (!list.empty()) {
    const std::size_t end = list.find(separator);
    if (end != 0) parts.push_back(list.substr(0, end));
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return parts;
}

// The value of `key` in the first `group` of a key file's `text` that has it.
std::optional<std::string_view> group_value(std::string_view text, std::string_view group, std::string_view key) {
  bool in_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view trimmed = trim_blanks(line);
    if (trimmed.starts_with('[')) {
      in_group = trimmed == group;
    } else if (in_group && key_of(line) == key) {
      return value_of(line);
    }
  }
  return std::nullopt;
}

bool lists_type(std::string_view list, std::string_view type) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    if (trim_blanks(list.substr(0, end)) == type) return true;
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return false;
}

std::string with_type(std::string_view list, const std::string& type) {
  if (lists_type(list, type)) return std::string(list);
  std::string value(list);
  if (!value.empty() && value.back() != ';') value += ';';
  return value + type + ';';
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// `lines` with the entry group's Exec set and the scheme's type in MimeType;
// every other line as it was.
std::string merged_entry(std::vector<std::string> lines, std::size_t group, const std::string& exec) {
  std::size_t end = group + 1;
  while (end < lines.size() && trim_blanks(lines[end]).substr(0, 1) != "[") ++end;

  bool has_exec = false;
  bool has_mime = false;
  std::size_t last_key = group;
  for (std::size_t i = group + 1; i < end;) {
    const std::optional<std::string_view> key = key_of(lines[i]);
    if (key == "Exec" && has_exec) {
      // A second Exec would leave the launcher's choice open; keep only ours.
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      continue;
    }
    if (key == "Exec") {
      lines[i] = "Exec=" + exec;
      has_exec = true;
    } else if (key == "MimeType" && !has_mime) {
      lines[i] = "MimeType=" + with_type(value_of(lines[i]), scheme_mime_type());
      has_mime = true;
    }
    if (key) last_key = i;
    ++i;
  }
  std::vector<std::string> missing;
  if (!has_exec) missing.push_back("Exec=" + exec);
  if (!has_mime) missing.push_back("MimeType=" + scheme_mime_type() + ";");
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_key + 1), missing.begin(), missing.end());
  return join_lines(lines);
}

}  // namespace

product::Diagnostic registration_failure(std::string_view error) {
  return product::Diagnostic{"could not register ombrix:// links: " + std::string(error)};
}

std::variant<std::string, product::Diagnostic> scheme_handler_entry(std::string_view existing,
                                                                    const std::filesystem::path& program) {
  // A line break in the path would end the Exec line and start keys of its own.
  if (holds_control(program.native())) {
    return registration_failure("the program path holds a control character");
  }
  const std::string exec = exec_value(program.native());
  std::vector<std::string> lines = split_lines(existing);
  const auto group = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return trim_blanks(line) == kEntryGroup;
  });
  if (group == lines.end()) {
    // No entry to merge into: ours goes first, as the format wants, and
    // whatever else the file held follows it.
    return fresh_entry(exec) + (lines.empty() ? "" : "\n" + join_lines(lines));
  }
  return merged_entry(std::move(lines), static_cast<std::size_t>(group - lines.begin()), exec);
}

std::optional<std::string> installed_handler_program(std::string_view entry) {
  const std::optional<std::string_view> types = group_value(entry, kEntryGroup, "MimeType");
  if (!types || !lists_type(*types, scheme_mime_type())) return std::nullopt;
  const std::optional<std::string_view> exec = group_value(entry, kEntryGroup, "Exec");
  if (!exec) return std::nullopt;
  // A quoted program is one we did not install; the packaged entry names it bare.
  const std::string_view program = exec->substr(0, exec->find_first_of(" \t"));
  if (program.empty() || program.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
  return std::string(program);
}

bool cache_lists_handler(std::string_view cache) {
  const std::optional<std::string_view> handlers = group_value(cache, kCacheGroup, scheme_mime_type());
  return handlers && lists_type(*handlers, product::kSchemeHandlerDesktopFile);
}

std::vector<std::filesystem::path> mimeapps_lists(const MimeappsDirs& dirs) {
  std::vector<std::string> desktops;
  for (std::string_view desktop : split_list(dirs.current_desktop)) desktops.push_back(platform::ascii_lower(desktop));
  std::vector<std::filesystem::path> lists;
  const auto add = [&](const std::filesystem::path& dir) {
    // Relative directories are to be ignored, as the base-directory rules say.
    if (!dir.is_absolute()) return;
    for (const std::string& desktop : desktops) lists.push_back(dir / (desktop + "-mimeapps.list"));
    lists.push_back(dir / "mimeapps.list");
  };
  add(dirs.config_home);
  for (std::string_view dir : split_list(dirs.config_dirs)) add(dir);
  add(dirs.data_home / "applications");
  for (std::string_view dir : split_list(dirs.data_dirs)) add(std::filesystem::path(dir) / "applications");
  return lists;
}

bool default_handler_in_place(const std::vector<std::string>& lists) {
  for (const std::string& list : lists) {
    const std::optional<std::string_view> defaults = group_value(list, kDefaultsGroup, scheme_mime_type());
    if (!defaults) continue;
    const std::string_view first = trim_blanks(defaults->substr(0, defaults->find(';')));
    // An empty value names nothing; the next list decides.
    if (first.empty()) continue;
    return first == product::kSchemeHandlerDesktopFile;
  }
  return false;
}

std::optional<std::string> without_scheme_handler(std::string_view list) {
  std::vector<std::string> lines = split_lines(list);
  bool in_group = false, changed = false;
  for (auto line = lines.begin(); line != lines.end();) {
    const std::string_view trimmed = trim_blanks(*line);
    if (trimmed.starts_with('[')) in_group = trimmed == kDefaultsGroup || trimmed == kAddedGroup;
    if (!in_group || key_of(*line) != scheme_mime_type() ||
        !lists_type(value_of(*line), product::kSchemeHandlerDesktopFile)) {
      ++line;
      continue;
    }
    std::string kept;
    for (std::string_view entry : split_list(value_of(*line), ';')) {
      if (trim_blanks(entry) != product::kSchemeHandlerDesktopFile) kept += std::string(entry) + ';';
    }
    changed = true;
    if (kept.empty()) {
      line = lines.erase(line);
    } else {
      *line = scheme_mime_type() + "=" + kept;
      ++line;
    }
  }
  if (!changed) return std::nullopt;
  return join_lines(lines);
}

std::vector<std::vector<std::string>> scheme_registration_commands(const std::filesystem::path& applications_dir,
                                                                   bool update_database, bool make_default) {
  std::vector<std::vector<std::string>> commands;
  if (update_database) commands.push_back({"update-desktop-database", applications_dir.native()});
  if (make_default) {
    commands.push_back({"xdg-mime", "default", std::string(product::kSchemeHandlerDesktopFile), scheme_mime_type()});
  }
  return commands;
}

}  // namespace ombrix::window
