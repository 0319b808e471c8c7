#pragma once
// Bringing deep links to the main window: the links of later launches, which
// the single-instance facility hands over, and the link this process was
// launched with, read by the setup hook.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/activation.h"
#include "window/window_context.h"

namespace ombrix::gui {
class Application;
}  // namespace ombrix::gui

namespace ombrix::window {

// A later launch handed over its command line: its deep link, if it has one,
// becomes the current link and is published as "deep-link://new-url". The
// caller has brought the main window to the front first (or opened one) with
// the later launch's activation. The working directory is not needed, since a
// deep link is absolute.
void take_later_launch_link(gui::Application& app, const std::vector<std::string>& argv);

// The setup hook's deep-link step, once the main window exists: registers the
// scheme with the desktop (in the background, once the window shows the web
// app), subscribes to "deep-link://new-url", then handles the launch link,
// each against `context`. `launcher` is the program that the desktop is to run
// for a link.
void start_deep_links(gui::Application& app, std::shared_ptr<WindowContext> context,
                      const std::filesystem::path& launcher);

}  // namespace ombrix::window
