#pragma once
// A window's view of an agent host that runs in another process (in the
// background): its actions, reached on the session bus, for the window's menu;
// the window's link to it; and the host's end, which ends the window too.
// Thread contract: the GUI thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "host/agent_link.h"
#include "platform/url.h"

typedef struct _GActionGroup GActionGroup;

namespace ombrix::host {

class AttachedHost {
 public:
  // Reaches the agent host on the session bus; `on_gone` runs once it leaves
  // the bus (quit from its status icon or the command line, say). Only a host
  // of this user's that works for `origin` is attached to: a pairing made in
  // this window must reach no other service. Otherwise, or without a session
  // bus after all, the reason.
  [[nodiscard]] static std::variant<std::unique_ptr<AttachedHost>, std::string> attach(
      url::Url origin, std::optional<std::filesystem::path> pairing_file, std::function<void()> on_gone);
  ~AttachedHost();
  AttachedHost(const AttachedHost&) = delete;
  AttachedHost& operator=(const AttachedHost&) = delete;

  // The host's actions; their states follow the host's as they change.
  [[nodiscard]] GActionGroup* actions() const;
  // Pairings go into agents.json, which the host then reads again.
  [[nodiscard]] std::shared_ptr<AgentLink> link() const;
  // Asks the host; false when it cannot tell.
  [[nodiscard]] bool keeps_taking_jobs() const;
  // Ends the agent host (and so the program), waiting until it has the request.
  void quit_host();

 private:
  struct State;
  explicit AttachedHost(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ombrix::host
