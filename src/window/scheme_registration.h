#pragma once
// Making this program the user's handler of ombrix:// links, by freedesktop
// conventions: a hidden desktop entry in the user's applications directory,
// then update-desktop-database on that directory and `xdg-mime default` for
// the scheme's type. The desktop side reads and writes the files and runs the
// commands; this file decides their contents. It is looked at on every start,
// so a moved program is found again, but the tools, which start several
// processes each, run only where the registration is not in place already:
// the database when the entry changed or its cache lacks the entry, xdg-mime
// when the desktop's default handler is another one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "product/diagnostic.h"

namespace ombrix::window {

// The message for any failure of the registration (the caller goes on).
[[nodiscard]] product::Diagnostic registration_failure(std::string_view error);

// The text of the handler entry for the program at `program`: a new entry when
// `existing` (the current file, empty when there is none) holds no
// [Desktop Entry] group; otherwise `existing` with its Exec line replaced and
// the scheme's type added to MimeType, every other line kept. A program path
// with control characters cannot be written into an entry and is refused.
[[nodiscard]] std::variant<std::string, product::Diagnostic> scheme_handler_entry(
    std::string_view existing, const std::filesystem::path& program);

// The program that an installed desktop entry (`entry`, the text of the
// program's own app.ombrix.desktop.desktop in a system data folder) runs for
// ombrix:// links: the first word of its Exec, when its MimeType lists the
// scheme's type; nothing otherwise. Where it is this program, the desktop
// finds the handler there and no per-user entry is needed.
[[nodiscard]] std::optional<std::string> installed_handler_program(std::string_view entry);

// Whether update-desktop-database's cache of the applications directory
// (mimeinfo.cache) lists the handler entry for the scheme's type.
[[nodiscard]] bool cache_lists_handler(std::string_view cache);

// Where the desktop looks for default applications, by the freedesktop rules
// for MIME applications; each directory list is colon-separated, as in the
// XDG variables, and `current_desktop` is XDG_CURRENT_DESKTOP.
struct MimeappsDirs {
  std::filesystem::path config_home;
  std::string config_dirs;
  std::filesystem::path data_home;
  std::string data_dirs;
  std::string current_desktop;
};

// The mimeapps.list files that name default applications, the one that
// decides first: for each directory, the current desktops' own lists, then
// the common one.
[[nodiscard]] std::vector<std::filesystem::path> mimeapps_lists(const MimeappsDirs& dirs);

// Whether the handler entry is the default for the scheme's type: the first
// of `lists` (their texts, in the order of mimeapps_lists; a missing file is
// empty) that names a default for it names the entry first.
[[nodiscard]] bool default_handler_in_place(const std::vector<std::string>& lists);

// `list` (a mimeapps.list) with the handler entry taken out of the scheme's
// defaults and added associations, a key left with no entry dropped, every
// other line kept; nothing when the list does not name the entry.
[[nodiscard]] std::optional<std::string> without_scheme_handler(std::string_view list);

// The command lines to run, first to last: update-desktop-database when
// `update_database`, `xdg-mime default` when `make_default`. Each is a
// program and its arguments, for spawning without a context.
[[nodiscard]] std::vector<std::vector<std::string>> scheme_registration_commands(
    const std::filesystem::path& applications_dir, bool update_database, bool make_default);

}  // namespace ombrix::window
