/*
 * Pins the exact text of the JSON object and of the script that carries it into a page, so a
 * change in key order or spacing fails here. The script test builds its expectation from
 * injected_object, whose own output the first test fixes literally.
 */
#include "window/injected_script.h"

#include <gtest/gtest.h>

#include "product/identity.h"

namespace ombrix::window {
namespace {

// For well-formed literals only: std::get throws std::bad_variant_access when the parse holds
// anything but a Url.
url::Url parsed(const char* text) { return std::get<url::Url>(url::Url::parse(text)); }

TEST(InjectedScript, ObjectIsCompactSortedAndCarriesOriginWithoutSlash) {
  struct Case {
    const char* name;
    const char* origin;
    std::optional<std::string> device;
    std::string expected;
  };
  // This tail closes the object as well, and takes the version from the product's constant so that
  // a new version needs no edit here.
  const std::string version = std::string(R"(,"version":")") + std::string(product::kVersion) + R"("})";
  const Case cases[] = {
      {"unpaired, default https port", "https://ombrix.app/", std::nullopt,
       R"({"agentDevice":null,"agents":true,"origin":"https://ombrix.app","platform":"linux")" + version},
      {"paired, local port kept", "http://127.0.0.1:8080/", "1234",
       R"({"agentDevice":"1234","agents":true,"origin":"http://127.0.0.1:8080","platform":"linux")" + version},
      {"device id with quote is escaped", "https://[::1]:8443/", "a\"b",
       R"({"agentDevice":"a\"b","agents":true,"origin":"https://[::1]:8443","platform":"linux")" + version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(injected_object(parsed(c.origin), c.device), c.expected);
  }
}

TEST(InjectedScript, ScriptDefinesAFrozenProperty) {
  const auto origin = parsed("https://ombrix.app/");
  EXPECT_EQ(injected_script(origin, std::nullopt),
            "Object.defineProperty(window, '__OMBRIX_DESKTOP__', { value: Object.freeze(" +
                injected_object(origin, std::nullopt) + ") });");
}

TEST(InjectedScript, InvalidUtf8InTheDeviceIdDoesNotThrow) {
  // The byte 0xff never occurs in valid UTF-8. Only the absence of an exception is checked, not
  // the resulting text.
  EXPECT_NO_THROW((void)injected_object(parsed("https://ombrix.app/"), std::string("\xff")));
}

}  // namespace
}  // namespace ombrix::window
