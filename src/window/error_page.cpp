#include "window/error_page.h"

namespace ombrix::window {

namespace {

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string error_page(std::string_view style, std::string_view reason) {
  // A style element cannot be ended by the stylesheet, which is ours; the
  // reason is escaped, since it may quote what a server sent.
  std::string page =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>ombrix</title><style>";
  page += style;
  page += "</style></head><body><main><p class=\"wordmark\">ombrix</p><p id=\"status\" role=\"status\">";
  page += "This page couldn't be loaded: " + html_text(reason);
  page += "</p><button id=\"retry\" type=\"button\" onclick=\"location.reload()\">Try again</button>"
          "</main></body></html>";
  return page;
}

}  // namespace ombrix::window
