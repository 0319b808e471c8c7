#pragma once
// One top-level window holding a menu bar, bars above the page (the find bar,
// and whatever a program adds) and a web view. Everything here runs on the GUI
// thread; other threads reach a window through Application::invoke.
//
// The window's own actions, "win.<name>" for menus and keys, one line each in
// kWindowActions (web_window_gtk.cpp): undo, redo, cut, copy, paste,
// select-all, reload, toggle-full-screen, minimize, maximize, close, and the
// commands of run() that have a menu entry: zoom-in, zoom-out, zoom-reset,
// find.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/activation.h"
#include "gui/menu.h"
#include "gui/window_command.h"

typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkBox GtkBox;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GActionGroup GActionGroup;

namespace ombrix::gui {

class FindBar;
class WebWindow;

// The two moments of a page load that handlers hear about: the new document
// was committed (the view begins to show the page at that URL), and it finished.
enum class PageLoad { started, finished };

using PageLoadHandler = std::function<void(WebWindow& window, std::string_view uri, PageLoad event)>;

struct WebWindowConfig {
  std::string label;
  std::string title;
  int width = 800;  // inner size at creation, unless a saved size is applied
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::string_view icon_png;  // PNG bytes; empty for none
  std::string url;            // first page
  std::string init_script;    // user script, top frame only, at document start
  PageLoadHandler on_page_load;
  // Runs on the window's own web context before its first page, for what
  // must be set before WebKit starts a web process for it.
  std::function<void(WebKitWebContext*)> prepare_context;
  // Hears each step of the window's making as it is done ("web context
  // made", "view created", "menu built", "geometry applied", "window shown",
  // "first page loading"), for a trace of the start-up; may be empty.
  std::function<void(std::string_view step)> on_progress;
};

class WebWindow {
 public:
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  [[nodiscard]] const std::string& label() const { return label_; }
  // False once the user closed the window.
  [[nodiscard]] bool open() const { return gtk_window_ != nullptr; }

  void navigate(const std::string& uri);
  void reload();
  // Shows the window, un-minimises it and gives it the keyboard focus. The
  // launch's activation, when there is one, goes to the toolkit first: on
  // Wayland a window may take the focus only with its launcher's token.
  void present(const Activation& activation = {});
  // Runs one of the web view's editing commands (WEBKIT_EDITING_COMMAND_…);
  // Undo and Redo are the page's own.
  void edit(const char* command);
  // Takes the window's Paste (its menu entry) before WebKit does: true from
  // `handler` means it pastes itself. One handler a window.
  void take_paste(std::function<bool()> handler) { paste_handler_ = std::move(handler); }
  void toggle_full_screen();
  void minimize();
  void toggle_maximized();
  // Closes the window as the user closes it.
  void close();

  // Carries out one of the window's commands, which its keys and mouse
  // buttons run too:
  // - zoom_in, zoom_out: the next step of the zoom ladder (gui/zoom.h) for
  //   every page of the window; zoom_reset: back to 100 %;
  // - find: the find bar, find_next and find_previous: its next and previous
  //   match (opening it when closed);
  // - back, forward: through the window's own history, when there is
  //   somewhere to go;
  // - print: the toolkit's print dialog for the page.
  void run(WindowCommand command);

  // Adds `bar` (an info bar, say) between the menu bar and the page, below
  // the bars added before it; showing and hiding it is the caller's.
  void add_bar(GtkWidget* bar);

  // For handlers that attach to the view's own signals (navigation policy,
  // new-window requests) and to its context (downloads). Null once closed.
  [[nodiscard]] GtkWindow* gtk_window() const { return gtk_window_; }
  [[nodiscard]] WebKitWebView* web_view() const { return web_view_; }

 private:
  friend class Application;
  // Builds the window without showing it, its view in `context`, with its
  // own actions as "win.…" and the given action groups by prefix; `menu` may
  // be null; `on_closed` runs when the window is destroyed.
  WebWindow(WebWindowConfig config, WebKitWebContext* context,
            const std::vector<std::pair<std::string, GActionGroup*>>& action_groups, const Menu* menu,
            std::function<void()> on_closed);
  // Shows the window, presented with `activation` when it is not empty (the
  // launch's own, for the first window), and starts loading the first page.
  void start(const Activation& activation);

  void print();
  void progress(std::string_view step) const;
  // True when a key press that WebKit sent back through the window was given
  // to the view it belongs to.
  bool return_to_view(const GdkEventKey& event);
  // Gives `event` to the view when it is the key press last passed to it.
  bool give_back(const GdkEventKey& event);

  struct Signals;
  std::string label_;
  PageLoadHandler on_page_load_;
  std::function<void(std::string_view)> on_progress_;
  std::function<void()> on_closed_;
  std::function<bool()> paste_handler_;
  std::string first_url_;
  GtkWindow* gtk_window_ = nullptr;     // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;   // child of gtk_window_
  GtkBox* bars_ = nullptr;              // child of gtk_window_
  std::unique_ptr<FindBar> find_bar_;   // its widget is a child of bars_
  double scrolled_ = 0;                 // smooth Ctrl+wheel scrolling not yet turned into zoom steps
  struct SentKey {
    unsigned time = 0;
    unsigned keycode = 0;
  };
  SentKey sent_to_view_;                // the last key press passed to the view
};

}  // namespace ombrix::gui
