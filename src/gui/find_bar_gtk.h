#pragma once
// The find bar above a web view: incremental, case-insensitive search of the
// page that wraps around at its ends and says how many matches there are.
// Enter and Shift+Enter in it go to the next and previous match, Escape
// closes it and clears the highlights. GUI thread only.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFindController WebKitFindController;

namespace ombrix::gui {

class FindBar {
 public:
  // Builds the bar, hidden, for `view`; the caller packs widget() above it.
  // The bar's widgets and handlers go with the view's window, which must not
  // outlive the FindBar; once it is gone, no method may be called.
  explicit FindBar(WebKitWebView* view);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return bar_; }

  // Shows the bar with the keyboard focus in its field, the earlier text
  // selected and searched again.
  void open();
  // The next and previous match; with the bar closed, they open it.
  void next();
  void previous();
  // Hides the bar, clears the highlights and gives the page the focus back.
  void close();

 private:
  struct Signals;
  void search();
  void show_status(unsigned matches);

  WebKitWebView* view_;
  WebKitFindController* controller_;  // the view's
  GtkWidget* bar_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* status_ = nullptr;
};

}  // namespace ombrix::gui
