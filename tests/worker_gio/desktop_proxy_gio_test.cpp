// The glue to GLib's proxy resolver, against a resolver of the test's own
// put in GLib's place (GIO_USE_PROXY_RESOLVER): what it makes of the answers,
// and how long it waits for a resolver that never answers.

#include "worker/desktop_proxy_gio.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "worker/proxy_choice.h"

namespace {

constexpr const char* kResolverName = "ombrix-test";

// Answers every URL with a SOCKS5, a SOCKS4 and an HTTP proxy, except that a
// URL with "never" in it is never answered, whatever its cancellable says.
struct TableResolver {
  GObject parent;
};
struct TableResolverClass {
  GObjectClass parent_class;
};

void table_resolver_iface_init(GProxyResolverInterface* iface);

G_DEFINE_TYPE_WITH_CODE(TableResolver, table_resolver, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_PROXY_RESOLVER, table_resolver_iface_init))

void table_resolver_init(TableResolver*) {}
void table_resolver_class_init(TableResolverClass*) {}

gchar** answers() {
  const gchar* list[] = {"socks5://s.example:1080", "socks4://f.example:1081", "http://h.example:3128", nullptr};
  return g_strdupv(const_cast<gchar**>(list));
}

void table_resolver_iface_init(GProxyResolverInterface* iface) {
  iface->is_supported = [](GProxyResolver*) -> gboolean { return TRUE; };
  iface->lookup = [](GProxyResolver*, const gchar*, GCancellable*, GError**) { return answers(); };
  iface->lookup_async = [](GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(resolver, cancellable, callback, data);
    if (std::strstr(uri, "never") != nullptr) return;  // the task is left unanswered for good
    g_task_return_pointer(task, answers(), reinterpret_cast<GDestroyNotify>(g_strfreev));
    g_object_unref(task);
  };
  iface->lookup_finish = [](GProxyResolver*, GAsyncResult* result, GError** error) {
    return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
  };
}

// Before GLib picks its default resolver: ours, by name, and settings kept in
// memory rather than the developer's.
class TableResolverInPlace : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GIO_USE_PROXY_RESOLVER", kResolverName, 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    g_io_extension_point_register(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    g_io_extension_point_implement(G_PROXY_RESOLVER_EXTENSION_POINT_NAME, table_resolver_get_type(), kResolverName,
                                   1000);
  }
};
const auto* const kInPlace = ::testing::AddGlobalTestEnvironment(new TableResolverInPlace);

TEST(DesktopProxyGio, TellsWhichProxiesResolveNamesAsGlibsOwnClientsDo) {
  auto desktop = ombrix::worker::open_desktop_proxy();
  if (!desktop) GTEST_SKIP() << "GNOME's proxy schema is not installed (gsettings-desktop-schemas)";
  const std::vector<ombrix::worker::ResolverAnswer> got = desktop->lookup("https://ombrix.example/");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].uri, "socks5://s.example:1080");
  EXPECT_TRUE(got[0].proxy_resolves_names);
  EXPECT_EQ(got[1].uri, "socks4://f.example:1081");
  EXPECT_FALSE(got[1].proxy_resolves_names);
  EXPECT_EQ(ombrix::worker::curl_proxy(got), "socks5h://s.example:1080");
  EXPECT_TRUE(desktop->ignored_hosts().empty()) << "only GNOME's own resolver reads GNOME's exceptions";
}

TEST(DesktopProxyGio, GivesUpOnAResolverThatNeverAnswers) {
  auto desktop = ombrix::worker::open_desktop_proxy();
  if (!desktop) GTEST_SKIP() << "GNOME's proxy schema is not installed (gsettings-desktop-schemas)";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(desktop->lookup("https://never.example/").empty());
  const auto took = std::chrono::steady_clock::now() - started;
  // Its limit (5 s) and the grace after the cancel (1 s), and not much more.
  EXPECT_GE(took, std::chrono::seconds(6));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(desktop->lookup("https://ombrix.example/").size(), 3u) << "the next lookup is not held up";
}

}  // namespace
