#pragma once
// Texts in the user's language, with gettext: a text is marked where it is
// used: _("…") translates it there; N_("…") only marks a text kept in a
// table, which _() translates where it is shown. A sentence with a value in it
// is translated whole, with a named gap ("{tool} is signed out") that fill()
// closes, so that a translation may move the gap. The program binds its text
// domain at start (product/translation.h); until then texts stay English.

#include <libintl.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#ifndef _
#define _(text) ::gettext(text)
#endif
#define N_(text) text

namespace ombrix::platform {

// `pattern` with each "{name}" replaced by its value; a gap without a value
// stays as it is, so a mistranslated name shows rather than vanishes.
[[nodiscard]] std::string fill(std::string_view pattern,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace ombrix::platform
