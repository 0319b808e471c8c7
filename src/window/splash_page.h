#pragma once
// The window's own pages speak the person's language: their texts are
// translated where the page is served, and the page's lang names the
// language of the texts it shows, so that a screen reader reads them with
// the right voice.

#include <string>
#include <string_view>

namespace ombrix::window {

// The language code of the translation in use ("en" without one).
[[nodiscard]] std::string page_language();

// The splash page `html` (web/index.html) with its gaps filled: {lang}, the
// text it shows first, the retry button's and, as data attributes of the
// status line that the page's script reads, the texts the script shows.
[[nodiscard]] std::string splash_page(std::string_view html);

}  // namespace ombrix::window
