#include "gui/handover_scheme_gtk.h"

#include <gio/gunixinputstream.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "gui/file_stream.h"
#include "gui/regular_file.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

void refuse(WebKitURISchemeRequest* request, bool forbidden) {
  platform::GErrorPtr error(g_error_new_literal(
      G_IO_ERROR, forbidden ? G_IO_ERROR_PERMISSION_DENIED : G_IO_ERROR_NOT_FOUND, forbidden ? "Forbidden" : "Not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The stream of a file on disk, read on a thread of its own: WebKit reads a
// response in 8 KiB steps, and from a file stream each step would be a hop
// to one of GLib's worker threads and back (a 100 MiB file took a fifth
// longer so); from a socket each is one poll of the GUI thread's loop, and
// the file is still read off it. At most the `handed` bytes the bounds
// admitted are served: a file that has grown since it was chosen (a log
// still written to) is cut there, so that the bounds of a paste still hold.
GInputStream* disk_stream(const DiskFile& disk, std::uint64_t handed, gint64& length) {
  std::optional<RegularFile> file = open_regular_file(disk.path, &disk);
  if (!file) return nullptr;
  const std::uint64_t served = std::min(file->size, handed);
  length = static_cast<gint64>(served);
  platform::Fd socket = stream_file(std::move(file->fd), served);
  return socket.valid() ? g_unix_input_stream_new(socket.release(), TRUE) : nullptr;
}

GInputStream* held_stream(const HeldBytes& bytes) {
  GInputStream* stream = g_memory_input_stream_new();
  auto* holder = new HeldBytes(bytes);
  g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), (*holder)->data(),
                                 static_cast<gssize>((*holder)->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "ombrix-held-bytes", holder,
                         [](gpointer data) { delete static_cast<HeldBytes*>(data); });
  return stream;
}

// A request without the Origin an address was handed to (a navigation, an
// image, another site) gets nothing and leaves the address as it was.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  HandoverTable& table = **static_cast<std::shared_ptr<HandoverTable>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string token = path != nullptr && path[0] == '/' ? std::string(path + 1) : std::string();
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = asked != nullptr ? soup_message_headers_get_one(asked, "Origin") : nullptr;
  if (token.empty() || origin == nullptr) return refuse(request, true);
  std::optional<HandedFile> file = table.take(token, origin, HandoverTable::Clock::now());
  if (!file) return refuse(request, false);

  gint64 length = static_cast<gint64>(file->size);
  const auto* disk = std::get_if<DiskFile>(&file->source);
  platform::GObjectPtr<GInputStream> stream(disk != nullptr ? disk_stream(*disk, file->size, length)
                                                            : held_stream(std::get<HeldBytes>(file->source)));
  if (!stream) return refuse(request, false);
  platform::GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", file->origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_handover_scheme(WebKitWebContext* context, const std::string& scheme,
                              std::shared_ptr<HandoverTable> table) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new std::shared_ptr<HandoverTable>(std::move(table)),
      [](gpointer data) { delete static_cast<std::shared_ptr<HandoverTable>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so that an https page may fetch from it; CORS, so that only the
  // origin each answer names may read it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ombrix::gui
