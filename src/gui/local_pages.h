#pragma once
// Files compiled into the program, served under a URL scheme of the program's
// own (scheme://localhost/<path>). HTML answers carry a content-security
// policy; any path not in the list gets a plain 404.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace ombrix::gui {

struct LocalFile {
  std::string path;  // "/index.html"
  // Served without copying: the pages hold it as long as they are registered.
  std::string bytes;
  std::string content_type;
};

struct LocalPages {
  std::string scheme;
  std::vector<LocalFile> files;
  std::string html_policy;  // Content-Security-Policy of text/html answers
  // Hears the path of each request as it arrives, for a trace; may be empty.
  std::function<void(std::string_view path)> on_request;
};

// Registers the scheme on `context`, as a secure, CORS-enabled scheme so that
// its pages may fetch from the service. `pages` must outlive the context.
void register_local_pages(WebKitWebContext* context, const LocalPages& pages);

}  // namespace ombrix::gui
