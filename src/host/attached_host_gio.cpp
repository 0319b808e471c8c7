#include "host/attached_host.h"

#include "host/actions.h"
#include "host/host_bus_gio.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

// The window's link to a host in another process: a pairing is written into
// agents.json by the window (no token travels on the bus) and the host is told
// to read it again.
class BusLink final : public AgentLink {
 public:
  BusLink(url::Url origin, std::optional<std::filesystem::path> pairing_file, GActionGroup* host)
      : origin_(std::move(origin)), pairing_file_(std::move(pairing_file)), host_(host) {}

  std::optional<std::string> paired_device() const override {
    // Read only: opening the store neither writes the file nor wakes anyone.
    return worker::open_pairing_store(origin_, pairing_file_)->paired_device();
  }
  void pair(std::string token, std::string device) override {
    if (!pairing_file_) {
      product::write_diagnostic("could not keep the pairing: there is no data folder to share it through");
      return;
    }
    worker::keep_pairing(*pairing_file_, origin_, worker::Pairing{std::move(token), std::move(device)});
    g_action_group_activate_action(host_, std::string(actions::kPairingChanged).c_str(), nullptr);
  }
  void detect() override { g_action_group_activate_action(host_, std::string(actions::kDetect).c_str(), nullptr); }

 private:
  url::Url origin_;
  std::optional<std::filesystem::path> pairing_file_;
  GActionGroup* host_;  // owned by the AttachedHost, which outlives the window's handlers
};

}  // namespace

struct AttachedHost::State {
  platform::GObjectPtr<GDBusConnection> connection;
  platform::GObjectPtr<GDBusActionGroup> actions;
  std::shared_ptr<AgentLink> link;
  std::function<void()> on_gone;
  guint watch = 0;
};

AttachedHost::AttachedHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

AttachedHost::~AttachedHost() {
  if (state_->watch != 0) g_bus_unwatch_name(state_->watch);
}

std::variant<std::unique_ptr<AttachedHost>, std::string> AttachedHost::attach(
    url::Url origin, std::optional<std::filesystem::path> pairing_file, std::function<void()> on_gone) {
  auto state = std::make_unique<State>();
  std::string error;
  state->connection = bus::session_bus(error);
  if (!state->connection) return "the agent host of another process cannot be reached: " + error;
  // The owner is asked once; everything then goes to it by its unique name.
  auto owner = bus::host_owner(state->connection.get());
  if (std::holds_alternative<bus::NotRunning>(owner)) return std::string("the agent host of another process has gone");
  if (auto* refused = std::get_if<std::string>(&owner)) return *refused;
  const std::string unique_name = std::get<bus::Owner>(owner).unique_name;
  // The origin is read from that same owner, the one attached to below.
  auto described = bus::action_states(state->connection.get(), std::get<bus::Owner>(owner));
  auto* states = std::get_if<platform::GVariantPtr>(&described);
  if (states == nullptr) return std::string("the agent host of another process does not answer");
  const gchar* theirs = nullptr;
  const std::string ours = origin.origin().serialize();
  if (!g_variant_lookup(states->get(), std::string(actions::kOrigin).c_str(), "&s", &theirs) || ours != theirs) {
    return "the agent host on this session bus works for " + std::string(theirs != nullptr ? theirs : "another service") +
           ", not " + ours;
  }
  state->actions.reset(g_dbus_action_group_get(state->connection.get(), unique_name.c_str(),
                                               std::string(product::kHostObjectPath).c_str()));
  // The group asks the host for its actions once someone looks; look now, so
  // that the menu's check items have their states when it opens.
  g_strfreev(g_action_group_list_actions(G_ACTION_GROUP(state->actions.get())));
  state->link = std::make_shared<BusLink>(std::move(origin), std::move(pairing_file),
                                          G_ACTION_GROUP(state->actions.get()));
  state->on_gone = std::move(on_gone);
  state->watch = g_bus_watch_name_on_connection(
      state->connection.get(), unique_name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        product::trace("window: the agent host is gone");
        if (auto gone = std::exchange(self->on_gone, nullptr)) gone();
      },
      state.get(), nullptr);
  product::trace("window: beside the agent host of another process");
  return std::unique_ptr<AttachedHost>(new AttachedHost(std::move(state)));
}

GActionGroup* AttachedHost::actions() const { return G_ACTION_GROUP(state_->actions.get()); }

std::shared_ptr<AgentLink> AttachedHost::link() const { return state_->link; }

bool AttachedHost::keeps_taking_jobs() const {
  // The action group follows the host's states as they change; it knows
  // nothing only before its first answer, and the bus is asked then.
  if (platform::GVariantPtr known{
          g_action_group_get_action_state(actions(), std::string(actions::kKeepTakingJobs).c_str())}) {
    return g_variant_is_of_type(known.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(known.get());
  }
  auto described = bus::action_states(state_->connection.get());
  auto* states = std::get_if<platform::GVariantPtr>(&described);
  gboolean keep = FALSE;
  return states != nullptr &&
         g_variant_lookup(states->get(), std::string(actions::kKeepTakingJobs).c_str(), "b", &keep) && keep;
}

void AttachedHost::quit_host() {
  state_->on_gone = nullptr;  // this window ends anyway
  (void)bus::activate(state_->connection.get(), actions::kQuit);
}

}  // namespace ombrix::host
