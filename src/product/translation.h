#pragma once
// The program's own texts in the user's language, as GNOME programs do it:
// gettext with one text domain; the language comes from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, and one without a catalogue stays English. The marks
// and fill() are platform/translation.h's.

#include <filesystem>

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

}  // namespace ombrix::product
