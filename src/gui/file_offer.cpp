/*
 * Works on strings and lists alone and keeps no state between calls. For a paste, a target is
 * chosen, its text is parsed into paths, the caller gathers facts about them, and select_files
 * splits those into files to hand over and reasons for the rest, which left_out_notice turns into
 * text. A refusal is a value, an empty optional or a LeftOut, so one bad entry does not stop the
 * others.
 */
#include "gui/file_offer.h"

#include <algorithm>

#include "platform/translation.h"

namespace ombrix::gui {

namespace {

constexpr std::string_view kCopiedFiles = "x-special/gnome-copied-files";
constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kPng = "image/png";

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file: URI, percent-decoded; nothing for any other URI.
std::optional<std::string> local_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = uri[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view encoded = rest.substr(slash);
  // npos is the largest size_t, so min picks whichever mark comes first, and with neither the
  // whole path stays. An escaped %3F or %23 is still encoded here and so survives as part of the
  // name.
  encoded = encoded.substr(0, std::min(encoded.find('?'), encoded.find('#')));
  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    // A cut-off or non-hex escape makes high -1, which carries into low, so one test refuses both.
    // "%41" gives 4 and 1, then 4 * 16 + 1 = 65, the letter A.
    const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // System calls end a path at its first NUL, so "/a%00b" would otherwise open "/a".
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

ClipboardChoice choose_clipboard_target(const std::vector<std::string>& targets,
                                        const std::vector<std::string>& readable_images) {
  for (std::string_view files : {kCopiedFiles, kUriList}) {
    if (contains(targets, files)) return {ClipboardOffer::files, std::string(files)};
  }
  if (contains(targets, kPng)) return {ClipboardOffer::image, std::string(kPng)};
  // The order of `targets` decides here, not that of `readable_images`.
  for (const std::string& target : targets) {
    if (target.starts_with("image/") && contains(readable_images, target)) return {ClipboardOffer::image, target};
  }
  return {};
}

UriPaths local_paths_from_uri_list(std::string_view text, std::size_t limit) {
  UriPaths out;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // npos + 1 wraps to 0 and would yield the same text forever, so a last line without a newline
    // needs its own case.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A "copy" further down is no action: it goes to local_path and counts as skipped.
    const bool action = first && (line == "copy" || line == "cut");
    first = false;
    if (action || line.empty() || line.front() == '#') continue;
    std::optional<std::string> path = local_path(line);
    if (!path) {
      ++out.skipped;
      continue;
    }
    // Tested only with another valid path in hand, so a list of exactly `limit` paths leaves
    // `more` false. Entries after the break are not counted in `skipped`.
    if (out.paths.size() == limit) {
      out.more = true;
      break;
    }
    out.paths.push_back(std::move(*path));
  }
  return out;
}

Selection select_files(const std::vector<FileFacts>& facts, bool more_offered) {
  Selection selection;
  std::uint64_t total = 0;
  for (const FileFacts& file : facts) {
    std::optional<LeftOut> reason;
    if (file.kind == FileKind::unreadable) {
      reason = LeftOut::unreadable;
    } else if (file.kind != FileKind::regular) {
      reason = LeftOut::not_a_file;
    } else if (file.size > kMaxHandoverFileBytes) {
      // Checked before the sum below, which therefore adds a bounded size and cannot wrap.
      reason = LeftOut::too_large;
    } else if (selection.files.size() == kMaxHandoverFiles) {
      reason = LeftOut::too_many;
    } else if (total + file.size > kMaxHandoverBytes) {
      // A refused file adds nothing to total: of 200, 200, 200 and 100 MiB, the third would make
      // 600 and is left out, the fourth makes 500 and is kept.
      reason = LeftOut::too_much;
    }
    if (reason) {
      selection.left_out.emplace_back(file.path, *reason);
      continue;
    }
    total += file.size;
    selection.files.push_back(file);
  }
  if (more_offered) selection.left_out.emplace_back(std::string(), LeftOut::too_many);
  return selection;
}

std::string file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/a/b/" gives "b"; "/" keeps its slash above and gives an empty name.
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string left_out_notice(const std::vector<std::pair<std::string, LeftOut>>& left_out) {
  // In the order a person fixes them: what is no file at all first.
  // A bound is filled in from its constant, so that the notice always says
  // the one that holds.
  struct Reason {
    LeftOut reason;
    const char* text;
    const char* gap = nullptr;  // the bound's name in `text`
    std::uint64_t bound = 0;
  };
  // N_ only marks the texts for translation; _() looks them up when the notice is built.
  static constexpr Reason kReasons[] = {
      {LeftOut::not_a_file, N_("Folders and other things that are not files were left out.")},
      {LeftOut::unreadable, N_("Files that could not be read were left out.")},
      {LeftOut::too_large, N_("Files larger than {mib} MiB were left out."), "mib", kMaxHandoverFileBytes >> 20},
      {LeftOut::too_many, N_("At most {count} files are handed over at once; the others were left out."), "count",
       kMaxHandoverFiles},
      {LeftOut::too_much, N_("At most {mib} MiB are handed over at once; the others were left out."), "mib",
       kMaxHandoverBytes >> 20},
  };
  if (left_out.empty()) return {};
  std::string notice = _("Not everything reached the page.");
  for (const Reason& reason : kReasons) {
    // One sentence a reason, however many files share it, in the table's order rather than that of
    // `left_out`.
    const bool seen = std::any_of(left_out.begin(), left_out.end(),
                                  [&](const auto& entry) { return entry.second == reason.reason; });
    if (!seen) continue;
    notice += " ";
    notice += reason.gap ? platform::fill(_(reason.text), {{reason.gap, std::to_string(reason.bound)}}) : _(reason.text);
  }
  return notice;
}

}  // namespace ombrix::gui
