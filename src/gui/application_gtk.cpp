#include "gui/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <future>
#include <utility>

#include "gui/window_geometry_gtk.h"
#include "platform/private_file.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

gboolean run_task_source(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A context of its own, with its storage in the folders named `storage` when given.
platform::GObjectPtr<WebKitWebContext> new_web_context(const std::optional<std::string>& storage) {
  if (!storage) return platform::GObjectPtr<WebKitWebContext>(webkit_web_context_new());
  platform::GCharPtr data(g_build_filename(g_get_user_data_dir(), storage->c_str(), nullptr));
  platform::GCharPtr cache(g_build_filename(g_get_user_cache_dir(), storage->c_str(), nullptr));
  // Open to this user alone: they hold the pages' cookies and storage, a
  // sign-in among them. A folder that cannot be made is WebKit's to report
  // when it writes there.
  (void)platform::make_private_folder(data.get());
  (void)platform::make_private_folder(cache.get());
  platform::GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  // WebKit keeps cookies in memory alone unless told where to keep them, and
  // the pages' sign-in lives in cookies: without a file, every start would
  // begin signed out. SQLite writes each change as it comes, so a program
  // that is killed keeps them too.
  platform::GCharPtr cookies(g_build_filename(data.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return platform::GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
}

gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

Application::~Application() = default;

std::variant<WebWindow*, std::string> Application::create_window(WebWindowConfig config,
                                                                  const Activation& activation) {
  if (window(config.label) != nullptr) return "a window labelled " + config.label + " exists already";
  const std::string label = config.label;
  windows_.erase(label);  // one that was closed
  // A context of the window's own rather than WebKit's default one, which
  // lives as long as the process and keeps its network process with it.
  platform::GObjectPtr<WebKitWebContext> context = new_web_context(web_storage_);
  if (local_pages_) register_local_pages(context.get(), *local_pages_);
  if (config.prepare_context) config.prepare_context(context.get());
  if (config.on_progress) config.on_progress("web context made");
  std::unique_ptr<WebWindow> window(new WebWindow(
      std::move(config), context.get(), action_groups_, menu_ ? &*menu_ : nullptr, [this] { window_closed(); }));
  if (persistence_) {
    persistence_->restore(*window);
    persistence_->track(*window);
    window->progress("geometry applied");
  }
  WebWindow* created = window.get();
  windows_.emplace(label, std::move(window));
  const Activation launch = std::exchange(launch_activation_, Activation{});
  created->start(launch != Activation{} ? launch : activation);
  return created;
}

void Application::insert_action_group(std::string prefix, GActionGroup* group) {
  for (const auto& [label, window] : windows_) {
    if (window->open()) gtk_widget_insert_action_group(GTK_WIDGET(window->gtk_window()), prefix.c_str(), group);
  }
  action_groups_.emplace_back(std::move(prefix), group);
}

void Application::on_last_window_closed(std::function<void()> handler) {
  on_last_window_closed_ = std::move(handler);
}

void Application::quit() { gtk_main_quit(); }

WebWindow* Application::window(std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->open()) return nullptr;
  return it->second.get();
}

void Application::invoke(std::function<void()> task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task_source,
                             new std::function<void()>(std::move(task)), free_task);
}

void Application::window_closed() {
  // Saved now: the process may go on without a window, or be replaced.
  if (persistence_) persistence_->save();
  for (const auto& [label, window] : windows_) {
    if (window->open()) return;
  }
  if (on_last_window_closed_) {
    on_last_window_closed_();
  } else {
    gtk_main_quit();
  }
}

std::variant<int, std::string> Application::run() {
  // The hook runs from the loop, once, so that it sees a running loop exactly
  // as later handlers do.
  auto* hook = new std::function<void()>([this] {
    if (!setup_) return;
    setup_error_ = setup_(*this);
    if (setup_error_) gtk_main_quit();
  });
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_task_source, hook, free_task);
  // Logging out, Ctrl+C in a terminal and `kill` end the program the way
  // closing its window does: the loop stops and the caller's clean-up runs,
  // instead of the process vanishing with its state unsaved.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, quit_on_signal, nullptr);
  gtk_main();
  if (setup_error_) return *setup_error_;
  if (persistence_) persistence_->save();
  return 0;
}

ApplicationBuilder& ApplicationBuilder::single_instance(BusAddress address, std::vector<std::string> argv,
                                                        std::string cwd, LaterLaunchHandler on_later_launch,
                                                        SingleInstanceUnavailable unavailable) {
  single_instance_ = SingleInstanceSettings{std::move(address), std::move(argv), std::move(cwd),
                                            std::move(on_later_launch), std::move(unavailable)};
  return *this;
}

ApplicationBuilder& ApplicationBuilder::deep_links(std::optional<std::string> launch_link) {
  deep_links_ = std::move(launch_link);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::local_pages(LocalPages pages) {
  local_pages_ = std::move(pages);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::window_geometry(std::filesystem::path file) {
  window_geometry_ = std::move(file);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::web_storage(std::string folder) {
  web_storage_ = std::move(folder);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::progress(std::function<void(std::string_view)> hear) {
  progress_ = std::move(hear);
  return *this;
}

std::variant<std::unique_ptr<Application>, HandedOver, std::string> ApplicationBuilder::build() {
  std::unique_ptr<Application> app(new Application());
  // Read before the toolkit starts, which drops DESKTOP_STARTUP_ID; both are
  // taken out of the environment so that what this process starts (a
  // browser, the agent tools) is not handed a token it did not get.
  app->launch_activation_ = launch_activation();
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  g_unsetenv("DESKTOP_STARTUP_ID");
  // The name is claimed on a thread of its own while the toolkit starts here:
  // neither needs the other, and the bus's round trips, slow on a busy
  // session bus, then add nothing to the start. A later
  // launch hands over all the same, also without a display; it then only
  // waits for the toolkit before it ends. The claim's object is registered
  // from that thread, which has no main context of its own, so its calls are
  // still dispatched in the default one, the GUI loop's.
  std::future<SingleInstanceClaim> claiming;
  if (single_instance_) {
    Application* owner = app.get();
    claiming = std::async(
        std::launch::async,
        [settings = &*single_instance_, activation = app->launch_activation_, owner] {
          return claim_single_instance(
              settings->address, settings->argv, settings->cwd, activation,
              [owner, handler = std::move(settings->on_later_launch)](std::vector<std::string> argv, std::string cwd,
                                                                      Activation activation) {
                if (handler) handler(*owner, std::move(argv), std::move(cwd), std::move(activation));
              });
        });
  }
  const bool display = gtk_init_check(nullptr, nullptr);
  if (progress_) progress_("toolkit started");
  if (claiming.valid()) {
    SingleInstanceClaim claim = claiming.get();
    if (progress_) progress_("single instance claimed");
    if (std::holds_alternative<HandedOver>(claim)) return HandedOver{};
    if (auto* failed = std::get_if<HandOverFailed>(&claim)) {
      return "could not hand the command line to the running copy: " + failed->error;
    }
    if (auto* alone = std::get_if<NoSingleInstance>(&claim)) {
      if (single_instance_->unavailable) single_instance_->unavailable(alone->reason);
    } else {
      app->single_instance_ = std::move(std::get<std::unique_ptr<SingleInstance>>(claim));
    }
  }
  if (!display) return std::string("cannot open the display");
  if (deep_links_) app->deep_links_ = std::make_unique<DeepLinkEvents>(std::move(*deep_links_));
  if (local_pages_) app->local_pages_ = std::make_unique<LocalPages>(std::move(*local_pages_));
  if (window_geometry_) app->persistence_ = std::make_unique<WindowPersistence>(*window_geometry_);
  app->menu_ = std::move(menu_);
  app->setup_ = std::move(setup_);
  app->web_storage_ = std::move(web_storage_);
  return app;
}

}  // namespace ombrix::gui
