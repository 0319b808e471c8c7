#pragma once
// The program's own texts in the user's language, as GNOME programs do it:
// gettext with one text domain; the language comes from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, and one without a catalogue stays English. A text is
// marked where it is used: _("…") translates it there; N_("…") only marks a
// text kept in a table, which _() translates where it is shown. A sentence
// with a value in it is translated whole, with a named gap ("{tool} is
// signed out") that fill() closes, so a translation may move the gap.

#include <libintl.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#ifndef _
#define _(text) ::gettext(text)
#endif
#define N_(text) text

namespace ombrix::product {

inline constexpr const char* kTextDomain = "ombrix-desktop";

// Where the catalogues of the program at `program` are: `<its folder>/locale`
// when that exists (a program run from the build folder), else the prefix's
// share/locale, the prefix being above bin/ (ombrix-desktop) or above
// libexec/ombrix-desktop/ (the window program); else the system's.
[[nodiscard]] std::filesystem::path catalogue_dir(const std::filesystem::path& program);

// Takes the locale from the environment and binds the text domain to the
// catalogues of this program (the running executable's). Once, at start,
// before any text is shown or any thread started.
void start_translations();

// `pattern` with each "{name}" replaced by its value; a gap without a value
// stays as it is, so a mistranslated name shows rather than vanishes.
[[nodiscard]] std::string fill(std::string_view pattern,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace ombrix::product
