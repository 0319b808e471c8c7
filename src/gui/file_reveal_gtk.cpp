#include "gui/file_reveal.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <memory>
#include <string>

#include "platform/desktop_portal.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

using platform::kPortalName;
using platform::kPortalPath;

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kOpenUriInterface = "org.freedesktop.portal.OpenURI";

// A file manager started by bus activation may take a while to answer; the
// calls are asynchronous, so the bus's own default limit is fine.
constexpr int kCallTimeout = -1;

// One request travelling through the asynchronous calls as their user data.
struct Reveal {
  std::filesystem::path file;
  platform::GObjectPtr<GDBusConnection> bus;
};

void portal_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  platform::GVariantPtr reply(g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), nullptr, result, &raw));
  platform::GErrorPtr ignored(raw);
}

// The portal takes the file as a descriptor, so that it also works from a
// sandbox; O_PATH opens it without reading it.
void ask_portal(std::unique_ptr<Reveal> reveal) {
  const int fd = ::open(reveal->file.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  platform::GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GDBusConnection* bus = reveal->bus.get();
  g_dbus_connection_call_with_unix_fd_list(bus, kPortalName, kPortalPath, kOpenUriInterface, "OpenDirectory",
                                           g_variant_new("(sha{sv})", "", 0, &options), nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, kCallTimeout, fds.get(), nullptr,
                                           portal_answered, reveal.release());
}

void file_manager_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  platform::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  platform::GErrorPtr error(raw);
  if (reply) return;
  ask_portal(std::move(reveal));
}

void ask_file_manager(std::unique_ptr<Reveal> reveal) {
  platform::GCharPtr uri(g_filename_to_uri(reveal->file.c_str(), nullptr, nullptr));
  if (!uri) return;
  const char* uris[] = {uri.get(), nullptr};
  GDBusConnection* bus = reveal->bus.get();
  // No startup id: we have no launch context that a file manager could use.
  g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeout,
                         nullptr, file_manager_answered, reveal.release());
}

void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  reveal->bus.reset(g_bus_get_finish(result, &raw));
  platform::GErrorPtr error(raw);
  if (!reveal->bus) return;
  ask_file_manager(std::move(reveal));
}

}  // namespace

void reveal_file(const std::filesystem::path& file) {
  auto reveal = std::make_unique<Reveal>();
  reveal->file = file;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready, reveal.release());
}

}  // namespace ombrix::gui
