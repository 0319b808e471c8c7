// The agent host's glue to GIO: the application registered on the session bus,
// its actions, and the hand-over of the worker's news to the main context.

#include "host/agent_host.h"

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "host/actions.h"
#include "host/attention_notice.h"
#include "host/autostart.h"
#include "host/background_portal.h"
#include "host/desktop_notifications.h"
#include "host/settings.h"
#include "host/status_item.h"
#include "host/system_signals.h"
#include "platform/gobject_ptr.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "product/trace.h"
#include "worker/desktop_proxy_gio.h"
#include "worker/running_job.h"
#include "worker/worker.h"

namespace ombrix::host {

namespace {

// Settings changed faster than this are written together.
constexpr std::chrono::milliseconds kSettingsWriteInterval{1000};

// Runs `task` on the default main context's thread, soon; from any thread.
void on_main_context(std::function<void()> task) {
  // Called on the thread that owns the default context, this runs the task at once, before
  // returning; from a worker thread, while the main loop runs, it queues the task. The heap copy
  // of the task is deleted by the notify function after the run.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One run per call: any other return value would repeat the task.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// An action's handler, owned by the signal connection.
struct Handler {
  // Whatever the function captures lives as long as the connection; free() deletes it when the
  // signal's closure goes.
  std::function<void(GSimpleAction*, GVariant*)> run;
  static void call(GSimpleAction* action, GVariant* value, gpointer data) {
    static_cast<Handler*>(data)->run(action, value);
  }
  static void free(gpointer data, GClosure*) { delete static_cast<Handler*>(data); }
};

void connect(GSimpleAction* action, const char* signal, std::function<void(GSimpleAction*, GVariant*)> run) {
  g_signal_connect_data(action, signal, G_CALLBACK(Handler::call), new Handler{std::move(run)}, Handler::free,
                        GConnectFlags{});
}

// The running job as the read-only "job" state: {"engine", "started"}, or {}.
GVariant* job_state(const worker::WorkGate::Activity& activity) {
  GVariantBuilder builder;
  // The explicit a{sv} type lets the builder end as a valid empty dictionary when no engine runs.
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  if (activity.engine) {
    const auto started = std::chrono::duration_cast<std::chrono::seconds>(activity.job_started.time_since_epoch());
    g_variant_builder_add(&builder, "{sv}", "engine", g_variant_new_string(activity.engine->c_str()));
    g_variant_builder_add(&builder, "{sv}", "started", g_variant_new_int64(started.count()));
  }
  // The result is a floating reference, which the action that receives it as its state takes over.
  return g_variant_builder_end(&builder);
}

}  // namespace

struct AgentHost::State : std::enable_shared_from_this<State> {
  State(HostPlace place, HostDoors doors) : place(std::move(place)), doors(std::move(doors)) {}

  HostPlace place;
  HostDoors doors;
  platform::GObjectPtr<GApplication> app;
  bool on_bus = false;
  std::shared_ptr<worker::PairingStore> store;
  std::shared_ptr<worker::WorkGate> gate = std::make_shared<worker::WorkGate>();
  HostSettings settings;
  std::optional<DesktopNotifications> notices;
  NoticeLimiter limiter;
  bool window_open = false;
  bool needs_attention = false;  // a notice asked the person to act; cleared by show-window
  std::optional<worker::PastJob> last_job;  // as the journal said when the work last changed
  std::unique_ptr<StatusItem> tray;
  std::unique_ptr<SystemSignals> system_signals;  // resumes and the network, for the worker
  std::function<void()> on_idle;  // set while claims are held for a closing window
  guint idle_source = 0;           // on_idle, due once the main loop is idle
  guint window_watch = 0;
  bool worker_started = false;
  bool settings_due = false;  // changed since last written
  guint settings_timer = 0;   // while set, changes wait for it

  // Returns a borrowed pointer that the application's action map owns. The name must be one that
  // add_actions() registered, since the lookup gives null for others. The copy into a std::string
  // supplies the terminating null that a string_view does not promise.
  GSimpleAction* action(std::string_view name) const {
    return G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(app.get()), std::string(name).c_str()));
  }

  // Replaces any earlier application, so the actions are built afresh on the new one. Their first
  // states come from `settings`, which therefore has to be read before this call.
  void make_application(GApplicationFlags flags) {
    app.reset(g_application_new(std::string(product::kAppId).c_str(), flags));
    add_actions();
    // A launcher or the desktop may activate the application itself.
    g_signal_connect(app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                       static_cast<State*>(data)->doors.show_window();
                     }),
                     this);
  }

  // Keeps the settings: at once, and then at most once per
  // kSettingsWriteInterval however often they change (a flood of Pause
  // clicks from the bus must not rewrite and sync the file for each one).
  void keep_settings() {
    if (!place.settings_file) return;
    settings_due = true;
    if (settings_timer != 0) return;
    write_settings_now();
    settings_timer = g_timeout_add(
        static_cast<guint>(kSettingsWriteInterval.count()),
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          self->settings_timer = 0;
          if (self->settings_due) self->keep_settings();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Writes what is due now (before the process ends or is replaced).
  void write_settings_now() {
    if (!place.settings_file || !settings_due) return;
    settings_due = false;
    if (auto problem = write_host_settings(*place.settings_file, settings)) product::write_diagnostic(*problem);
  }

  // A thread-safe way back to this state: runs `task` on the main context
  // while the host still exists.
  std::function<void(std::function<void(State&)>)> later() {
    // Needs a State already owned by a shared_ptr. The weak pointer is locked on the main context,
    // not on the calling thread, so a task that arrives after the host has gone does nothing, and
    // one that runs keeps the state alive until it returns.
    return [weak = weak_from_this()](std::function<void(State&)> task) {
      on_main_context([weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
      });
    };
  }

  void add_actions() {
    GActionMap* map = G_ACTION_MAP(app.get());
    const auto add = [map](GSimpleAction* action) {
      g_action_map_add_action(map, G_ACTION(action));
      g_object_unref(action);
      return action;
    };
    const auto plain = [&](std::string_view name, std::function<void()> run) {
      GSimpleAction* action = add(g_simple_action_new(std::string(name).c_str(), nullptr));
      connect(action, "activate", [run = std::move(run)](GSimpleAction*, GVariant*) { run(); });
    };
    // A boolean state that `apply` carries out; the state is set once it did.
    const auto toggle = [&](std::string_view name, bool initial, std::function<void(bool)> apply) {
      GSimpleAction* action =
          add(g_simple_action_new_stateful(std::string(name).c_str(), nullptr, g_variant_new_boolean(initial)));
      connect(action, "change-state", [apply = std::move(apply)](GSimpleAction* self, GVariant* value) {
        apply(g_variant_get_boolean(value) != FALSE);
        g_simple_action_set_state(self, value);
      });
    };
    // Set only by the host itself (g_simple_action_set_state); a request from
    // the bus to change it is heard and refused.
    const auto read_only = [&](std::string_view name, GVariant* initial) {
      GSimpleAction* action = add(g_simple_action_new_stateful(std::string(name).c_str(), nullptr, initial));
      g_simple_action_set_enabled(action, FALSE);
      connect(action, "change-state", [name](GSimpleAction*, GVariant*) {
        product::trace("host: refused to change the read-only state " + std::string(name));
      });
    };

    plain(actions::kShowWindow, [this] {
      needs_attention = false;
      refresh_tray();
      doors.show_window();
    });
    plain(actions::kQuit, [this] {
      product::trace("host: quit");
      doors.quit();
    });
    plain(actions::kDetect, [this] { store->wake(); });
    plain(actions::kPairingChanged, [this] { store->reload(); });
    toggle(actions::kPause, settings.paused, [this](bool paused) {
      product::trace(paused ? "host: paused" : "host: taking jobs again");
      gate->set_paused(paused);
      settings.paused = paused;
      keep_settings();
      if (!paused) store->wake();  // look again now rather than after the idle wait
    });
    toggle(actions::kKeepTakingJobs, settings.keep_taking_jobs, [this](bool keep) {
      settings.keep_taking_jobs = keep;
      keep_settings();
    });
    GSimpleAction* login = add(g_simple_action_new_stateful(std::string(actions::kStartAtLogin).c_str(), nullptr,
                                                            g_variant_new_boolean(starts_at_login())));
    connect(login, "change-state", [this](GSimpleAction*, GVariant* value) {
      set_start_at_login(g_variant_get_boolean(value) != FALSE);
    });
    read_only(actions::kWindow, g_variant_new_boolean(FALSE));
    read_only(actions::kJob, job_state({}));
    read_only(actions::kOrigin, g_variant_new_string(place.origin.origin().serialize().c_str()));
  }

  // Whether the program starts at login: the entry would start it, or the
  // portal granted it last time.
  bool starts_at_login() const {
    if (place.sandboxed) return settings.portal_autostart;
    return place.autostart_entry && autostart_entry_would_start(*place.autostart_entry);
  }

  void set_start_at_login(bool on) {
    if (place.sandboxed) {
      GDBusConnection* connection = g_application_get_dbus_connection(app.get());
      if (connection == nullptr) return announce(actions::kStartAtLogin, starts_at_login());
      request_background(connection, on, background_command(place.launcher, place.origin),
                         [weak = weak_from_this(), on](std::optional<bool> granted) {
                           auto self = weak.lock();
                           if (!self) return;
                           if (!granted) {
                             product::write_diagnostic(std::string("the desktop did not let ") +
                                                       std::string(product::kProductName) +
                                                       (on ? " start at login" : " stop starting at login"));
                           } else {
                             self->settings.portal_autostart = *granted;
                             self->keep_settings();
                           }
                           self->announce(actions::kStartAtLogin, self->starts_at_login());
                         });
      return;
    }
    if (!place.autostart_entry) {
      product::write_diagnostic("could not start at login: there is no configuration folder");
    } else if (auto failure = on ? write_autostart_entry(*place.autostart_entry, place.launcher, place.origin)
                                 : remove_autostart_entry(*place.autostart_entry)) {
      product::write_diagnostic(*failure);
    }
    announce(actions::kStartAtLogin, starts_at_login());
  }

  // Sets a boolean state that may differ from what was asked: a window's check
  // entry toggled itself when chosen, and hears the state only when it
  // changes, so an unchanged state is said twice to set it right.
  void announce(std::string_view name, bool value) {
    GSimpleAction* simple = action(name);
    platform::GVariantPtr current(g_action_get_state(G_ACTION(simple)));
    // GSimpleAction signals a state change only when the value differs. With false in place and
    // false to announce, it is set to true and then to false, so listeners hear two changes and
    // end on false.
    if (current && (g_variant_get_boolean(current.get()) != FALSE) == value) {
      g_simple_action_set_state(simple, g_variant_new_boolean(!value));
    }
    g_simple_action_set_state(simple, g_variant_new_boolean(value));
  }

  void work_changed() {
    const worker::WorkGate::Activity activity = gate->activity();
    // The journal is the one record of the last job; its history is small.
    if (place.journal_folder) last_job = worker::last_journal_job(*place.journal_folder);
    g_simple_action_set_state(action(actions::kJob), job_state(activity));
    refresh_tray();
    if (on_idle && !activity.busy) {
      // Once: the hold stays until released or the process is replaced.
      // Due, not run: a window asked for before the loop gets to it
      // releases the hold and takes the source away (release_hold).
      auto idle = std::exchange(on_idle, nullptr);
      idle_source = g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          new std::function<void()>([this, idle = std::move(idle)] {
            idle_source = 0;
            idle();
          }),
          [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
  }

  TrayState tray_state() const {
    TrayState tray{settings.paused, settings.keep_taking_jobs, starts_at_login(), std::nullopt, needs_attention,
                   last_job ? std::optional(last_job_line(*last_job, std::chrono::system_clock::now())) : std::nullopt};
    if (auto engine = gate->activity().engine) tray.job_tool = tool_command(*engine);
    return tray;
  }

  void refresh_tray() {
    // There is no icon without a session bus, nor before start() has made one, so callers need not
    // check.
    if (tray) tray->update(tray_state());
  }

  void attention(const worker::Attention& attention) {
    // Set before the limiter is asked: a repeated notice may be held back, but the icon still
    // shows that the person is needed.
    needs_attention = true;
    refresh_tray();
    const Notice notice = attention_notice(attention);
    // The steady clock keeps the limit independent of changes to the system time.
    if (!limiter.admit(attention, std::chrono::steady_clock::now())) {
      product::trace("notice: " + notice.id + " already shown within the hour");
      return;
    }
    product::trace("notice: " + notice.id);
    if (notices) notices->send(notice.id, notice.title, notice.body);
  }

  void set_window_open(bool open) {
    // Has to be worked out before window_open is overwritten. Just an open-to-closed change
    // counts: a first report of "closed" finds window_open false and sends no notice.
    const bool closed = window_open && !open;
    window_open = open;
    g_simple_action_set_state(action(actions::kWindow), g_variant_new_boolean(open));
    if (closed && settings.keep_taking_jobs && !settings.told_keeps_taking_jobs && notices) {
      const Notice notice = keeps_taking_jobs_notice();
      product::trace("notice: " + notice.id);
      notices->send(notice.id, notice.title, notice.body);
      // Set only after a notice was sent, so a host without notifications leaves it unset and a
      // later run can still tell the person.
      settings.told_keeps_taking_jobs = true;
      keep_settings();
    }
  }
};

AgentHost::AgentHost(std::shared_ptr<State> state) : state_(std::move(state)) {}

AgentHost::~AgentHost() {
  if (state_->idle_source != 0) g_source_remove(state_->idle_source);
  if (state_->settings_timer != 0) g_source_remove(state_->settings_timer);
  state_->write_settings_now();
  g_signal_handlers_disconnect_by_data(state_->app.get(), state_.get());
  if (state_->window_watch != 0) g_bus_unwatch_name(state_->window_watch);
  state_->gate->set_observer(nullptr);
  state_->system_signals.reset();
}

std::variant<std::unique_ptr<AgentHost>, AgentHost::AnotherHostRuns> AgentHost::start(HostPlace place,
                                                                                       HostDoors doors, Reach reach,
                                                                                       Worker worker) {
  auto state = std::make_shared<State>(std::move(place), std::move(doors));
  if (state->place.handed_over) {
    state->settings = state->place.handed_over->settings;
  } else if (state->place.settings_file) {
    SettingsRead read = read_host_settings(*state->place.settings_file);
    if (read.problem) product::write_diagnostic(*read.problem);
    state->settings = read.settings;
  }
  product::trace_startup("settings read");
  // Without a session bus GIO registers the application on its own, unreachable.
  GError* raw = nullptr;
  if (reach == Reach::this_process) {
    state->make_application(G_APPLICATION_NON_UNIQUE);
    (void)g_application_register(state->app.get(), nullptr, nullptr);
  } else if (state->make_application(G_APPLICATION_DEFAULT_FLAGS);
             !g_application_register(state->app.get(), nullptr, &raw)) {
    platform::GErrorPtr error(raw);
    product::write_diagnostic(std::string("the agent host cannot be reached from other processes: ") +
                              (error ? error->message : "unknown error"));
    state->make_application(G_APPLICATION_NON_UNIQUE);
    (void)g_application_register(state->app.get(), nullptr, nullptr);
  } else if (g_application_get_is_remote(state->app.get())) {
    return AnotherHostRuns{};
  } else {
    state->on_bus = g_application_get_dbus_connection(state->app.get()) != nullptr;
  }
  if (state->place.journal_folder) state->last_job = worker::last_journal_job(*state->place.journal_folder);
  product::trace_startup("agent host registered");
  if (state->on_bus) {
    state->notices.emplace(state->app.get(), std::string(actions::kShowWindow));
    state->tray = std::make_unique<StatusItem>(g_application_get_dbus_connection(state->app.get()),
                                               G_ACTION_GROUP(state->app.get()), state->tray_state());
    // Every state the icon shows is an action's state, changed however.
    g_signal_connect(state->app.get(), "action-state-changed",
                     G_CALLBACK(+[](GActionGroup*, gchar*, GVariant*, gpointer data) {
                       static_cast<State*>(data)->refresh_tray();
                     }),
                     state.get());
  }

  product::trace_startup("status icon and notifications started");
  state->store = worker::open_pairing_store(state->place.origin, state->place.pairing_file);
  if (state->place.handed_over && state->place.handed_over->pairing) {
    state->store->carry_on(*state->place.handed_over->pairing);
  } else if (state->on_bus) {
    state->store->stamp_origin();
  }
  product::trace_startup("pairing read");
  state->gate->set_paused(state->settings.paused);
  state->system_signals = std::make_unique<SystemSignals>(state->store);
  auto later = state->later();
  state->gate->set_observer([later] { later([](State& s) { s.work_changed(); }); });
  product::trace(state->on_bus ? "host: started" : "host: started without a session bus");
  std::unique_ptr<AgentHost> host(new AgentHost(std::move(state)));
  if (worker == Worker::starts) host->start_worker();
  return host;
}

void AgentHost::start_worker() {
  if (std::exchange(state_->worker_started, true)) return;
  auto later = state_->later();
  worker::start_worker(state_->store, std::string(product::kVersion),
                       [later](const worker::Attention& attention) {
                         later([attention](State& s) { s.attention(attention); });
                       },
                       state_->gate, worker::open_desktop_proxy(), state_->place.journal_folder);
  product::trace_startup("worker started");
}

GActionGroup* AgentHost::actions() const { return G_ACTION_GROUP(state_->app.get()); }

std::shared_ptr<AgentLink> AgentHost::link() const { return link_to_store(state_->store); }

bool AgentHost::on_bus() const { return state_->on_bus; }

bool AgentHost::keeps_taking_jobs() const { return state_->settings.keep_taking_jobs; }

void AgentHost::set_window_open(bool open) { state_->set_window_open(open); }

void AgentHost::follow_windows_on_bus() {
  GDBusConnection* connection = g_application_get_dbus_connection(state_->app.get());
  // A second call keeps the existing watch; a second one would overwrite the id that the
  // destructor needs.
  if (connection == nullptr || state_->window_watch != 0) return;
  // GIO also reports the name's current owner, or its absence, once the watch is set up, so a
  // window that was already open is noticed.
  state_->window_watch = g_bus_watch_name_on_connection(
      connection, std::string(product::kSingleInstanceBusName).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<State*>(data)->set_window_open(true);
      },
      +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<State*>(data)->set_window_open(false); },
      state_.get(), nullptr);
}

void AgentHost::hold_until_idle(std::function<void()> idle) {
  product::trace("host: holding claims until the worker is idle");
  // Claims are held before the check for idleness, so that no new one slips in between. The
  // explicit work_changed() at the end schedules `idle` even if the worker had nothing to do.
  state_->gate->set_held(true);
  state_->on_idle = std::move(idle);
  state_->work_changed();
}

void AgentHost::release_hold() {
  // The callback can be in either of two places: still waiting for the worker in on_idle, or
  // already scheduled as idle_source. Both are cleared so that it cannot fire after the release.
  state_->on_idle = nullptr;
  if (state_->idle_source != 0) g_source_remove(std::exchange(state_->idle_source, 0));
  state_->gate->set_held(false);
  // Lets the worker look for jobs now instead of after its idle wait; a pause set by the person
  // still applies.
  state_->store->wake();
}

HandOver AgentHost::hand_over() const { return {state_->settings, state_->store->pairing()}; }

void AgentHost::flush_bus() {
  state_->write_settings_now();
  if (GDBusConnection* connection = g_application_get_dbus_connection(state_->app.get())) {
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }
}

void AgentHost::stop() {
  state_->write_settings_now();
  state_->store->close();
  worker::end_running_job();
  // The answer to the call that asked for the end (--quit) goes out first.
  flush_bus();
}

}  // namespace ombrix::host
