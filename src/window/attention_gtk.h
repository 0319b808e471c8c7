#pragma once
// Desktop notifications for what only the person can put right on this
// computer (see worker/attention.h). Choosing one brings the main window to
// the front.

#include "worker/attention.h"

namespace ombrix::gui {
class Application;
}  // namespace ombrix::gui

namespace ombrix::window {

// Registers the notifications on the session bus (GUI thread, once) and returns
// the sink for the worker: it may be called from any thread, hands each
// attention to the GUI thread and shows at most one notice per kind and engine
// an hour. Without a session bus the sink shows nothing.
[[nodiscard]] worker::AttentionSink start_attention_notices(gui::Application& app);

}  // namespace ombrix::window
