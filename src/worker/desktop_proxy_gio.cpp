#include "worker/desktop_proxy_gio.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/gobject_ptr.h"
#include "product/trace.h"

namespace ombrix::worker {

namespace {

using platform::GObjectPtr;

// A PAC file is evaluated by another process (reached over the session bus),
// which may fetch it from the network first; a lookup that takes longer is
// given up and the connection goes direct, as without the desktop.
constexpr std::chrono::milliseconds kLookupLimit{5000};
// After the limit, how long the cancelled lookup may take to say so before
// it is left behind.
constexpr std::chrono::milliseconds kCancelGrace{1000};

// GNOME's proxy settings, which glib-networking's GNOME resolver reads; their
// "changed" signal is the one report of a change that GLib offers.
constexpr const char* kProxySchemas[] = {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                         "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"};

bool schema_installed(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (schema == nullptr) return false;
  g_settings_schema_unref(schema);
  return true;
}

// One lookup's result, shared with its callback. Heap-held and reference
// counted: a lookup left behind after its limit finishes into it later, or
// never, without touching the caller's stack.
struct Pending {
  std::atomic<int> refs{2};
  bool done = false;
  gchar** proxies = nullptr;
  void unref() {
    if (--refs == 0) {
      g_strfreev(proxies);
      delete this;
    }
  }
};

class GioDesktopProxy final : public DesktopProxy {
 public:
  GioDesktopProxy() : resolver_(GObjectPtr<GProxyResolver>(G_PROXY_RESOLVER(g_object_ref(g_proxy_resolver_get_default())))) {
    // Only glib-networking's GNOME resolver reads GNOME's settings; another
    // resolver (libproxy's, the dummy) has no exceptions to read here.
    gnome_ = std::strcmp(G_OBJECT_TYPE_NAME(resolver_.get()), "GProxyResolverGnome") == 0;
    for (const char* id : kProxySchemas) {
      // g_settings_new() aborts the program for a schema that is not installed.
      if (!schema_installed(id)) continue;
      GSettings* settings = g_settings_new(id);
      g_signal_connect(settings, "changed", G_CALLBACK(+[](GSettings*, gchar*, gpointer self) {
                         static_cast<GioDesktopProxy*>(self)->changed();
                       }),
                       this);
      if (ignore_hosts_ == nullptr) ignore_hosts_.reset(G_SETTINGS(g_object_ref(settings)));
      settings_.emplace_back(settings);
    }
    network_ = GObjectPtr<GNetworkMonitor>(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default())));
    network_handler_ = g_signal_connect(network_.get(), "network-changed",
                                        G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer self) {
                                          static_cast<GioDesktopProxy*>(self)->changed();
                                        }),
                                        this);
    product::trace(std::string("proxy: the desktop's resolver is ") + G_OBJECT_TYPE_NAME(resolver_.get()));
  }

  ~GioDesktopProxy() override {
    for (const auto& settings : settings_) g_signal_handlers_disconnect_by_data(settings.get(), this);
    g_signal_handler_disconnect(network_.get(), network_handler_);
  }

  GioDesktopProxy(const GioDesktopProxy&) = delete;
  GioDesktopProxy& operator=(const GioDesktopProxy&) = delete;

  std::vector<ResolverAnswer> lookup(const std::string& url) override {
    // The answer comes on a context of this call's own, so the lookup can be
    // bounded: GLib's blocking lookup waits as long as the PAC runner does.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GObjectPtr<GCancellable> cancel(g_cancellable_new());
    auto* pending = new Pending;
    g_proxy_resolver_lookup_async(
        resolver_.get(), url.c_str(), cancel.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          p->proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, nullptr);
          p->done = true;
          p->unref();
        },
        pending);
    const auto started = std::chrono::steady_clock::now();
    bool cancelled = false;
    while (!pending->done) {
      const auto waited = std::chrono::steady_clock::now() - started;
      if (!cancelled && waited >= kLookupLimit) {
        g_cancellable_cancel(cancel.get());
        cancelled = true;
      }
      if (waited >= kLookupLimit + kCancelGrace) break;
      wait_briefly(context);
    }
    g_main_context_pop_thread_default(context);
    std::vector<ResolverAnswer> answers;
    if (pending->done && pending->proxies != nullptr) {
      for (gchar** proxy = pending->proxies; *proxy != nullptr; ++proxy) answers.push_back(answer(*proxy));
    } else if (!pending->done) {
      product::trace("proxy: the desktop's resolver gave no answer in time");
    }
    pending->unref();
    g_main_context_unref(context);
    return answers;
  }

  std::vector<std::string> ignored_hosts() override {
    std::vector<std::string> hosts;
    if (!gnome_ || ignore_hosts_ == nullptr) return hosts;
    gchar** patterns = g_settings_get_strv(ignore_hosts_.get(), "ignore-hosts");
    for (gchar** pattern = patterns; pattern != nullptr && *pattern != nullptr; ++pattern) hosts.emplace_back(*pattern);
    g_strfreev(patterns);
    return hosts;
  }

  uint64_t generation() const override { return generation_.load(); }

 private:
  void changed() { ++generation_; }

  // Runs what is ready on `context`, or waits for it at most a tenth of a
  // second, so that the limit above is looked at often enough.
  static void wait_briefly(GMainContext* context) {
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(tick, +[](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }

  // Whether GLib's own client of this kind of proxy sends it the target's name.
  static ResolverAnswer answer(const char* uri) {
    ResolverAnswer out{.uri = uri};
    platform::GCharPtr scheme(g_uri_parse_scheme(uri));
    if (scheme) {
      if (GProxy* proxy = g_proxy_get_default_for_protocol(scheme.get())) {
        out.proxy_resolves_names = g_proxy_supports_hostname(proxy) != FALSE;
        g_object_unref(proxy);
      }
    }
    return out;
  }

  GObjectPtr<GProxyResolver> resolver_;
  bool gnome_ = false;
  std::vector<GObjectPtr<GSettings>> settings_;
  GObjectPtr<GSettings> ignore_hosts_;
  GObjectPtr<GNetworkMonitor> network_;
  gulong network_handler_ = 0;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace

std::shared_ptr<DesktopProxy> open_desktop_proxy() {
  // glib-networking's GNOME resolver makes its settings as it is built, which
  // ends the program when the schema is missing, whatever the desktop (GLib
  // builds every resolver before it asks which one fits). Without the schema
  // there are no desktop settings to follow: direct, as without a desktop.
  if (!schema_installed(kProxySchemas[0])) {
    product::trace("proxy: no desktop proxy settings are installed");
    return nullptr;
  }
  return std::make_shared<GioDesktopProxy>();
}

}  // namespace ombrix::worker
