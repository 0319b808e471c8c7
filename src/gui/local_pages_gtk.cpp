/*
 * Answers requests under a custom URL scheme from a list of files held in memory. Registration
 * hands WebKit a bare pointer to the caller's LocalPages; serve gets it back with each request,
 * looks the path up and passes the file, or a 404, to respond. Nothing is copied, so the list must
 * stay unchanged while requests can arrive.
 */
#include "gui/local_pages.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

constexpr std::string_view kNotFound = "Not found\n";

void respond(WebKitURISchemeRequest* request, std::string_view body, const std::string& content_type,
             int status, const char* reason, const std::string* policy) {
  // The stream borrows `body`, with no destroy notify, and WebKit may read it after this returns:
  // pass only bytes that outlast the response, as kNotFound and the registered files do.
  platform::GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr));
  platform::GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  if (policy != nullptr) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* pages = static_cast<const LocalPages*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view wanted = path != nullptr ? path : "";
  if (pages->on_request) pages->on_request(wanted);
  for (const auto& file : pages->files) {
    // Exact match, first one wins: "/" does not find "/index.html".
    if (file.path != wanted) continue;
    // A prefix test, so that "text/html; charset=utf-8" gets the policy too.
    const bool html = file.content_type.starts_with("text/html");
    respond(request, file.bytes, file.content_type, 200, "OK", html ? &pages->html_policy : nullptr);
    return;
  }
  static const std::string kTextPlain = "text/plain; charset=utf-8";
  respond(request, kNotFound, kTextPlain, 404, "Not Found", nullptr);
}

}  // namespace

void register_local_pages(WebKitWebContext* context, const LocalPages& pages) {
  // The const_cast only fits gpointer; serve restores the const.
  webkit_web_context_register_uri_scheme(context, pages.scheme.c_str(), serve,
                                         const_cast<LocalPages*>(&pages), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, pages.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, pages.scheme.c_str());
}

}  // namespace ombrix::gui
