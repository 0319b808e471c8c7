#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

TEST(Utf8Text, DecodingReplacesEachIllFormedSubpartOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string decoded;
  } cases[] = {
      {"ascii", "plain", true, "plain"},
      {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", false, "a\xEF\xBF\xBDz"},
      {"truncated sequence is one replacement", "a\xE2\x82z", false, "a\xEF\xBF\xBDz"},
      {"truncated at the end", "a\xF0\x9F\x98", false, "a\xEF\xBF\xBD"},
      {"overlong form, one per byte", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate, one per byte", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"byte FF", "\xFF", false, "\xEF\xBF\xBD"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded);
  }
}

TEST(Utf8Text, TrimmingRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"ascii white space", " \t\r\n x y \n", "x y"},
      {"no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x"},
      {"zero width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"all white space", " \xC2\x85 ", ""},
      {"ill-formed bytes stop the trimming", " \xFF ", "\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

TEST(Utf8Text, DisplayWidthCountsColumnsNotBytes) {
  struct Case {
    std::string_view text;
    size_t width;
  };
  for (const Case& c : {Case{"", 0}, Case{"Aufruf:", 7}, Case{"Dienst erreichbar \u00fc", 19},
                        Case{"e\u0301", 1} /* combining acute */, Case{"\u65e5\u672c", 4} /* wide */,
                        Case{"a\xff", 2} /* ill-formed byte */}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(display_width(c.text), c.width);
  }
}

}  // namespace
}  // namespace ombrix::platform
