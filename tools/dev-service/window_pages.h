#pragma once
// Scenario pages of the web app for the window's own features: zoom, find in
// page, history, printing, the context menu, permissions, the colour scheme
// and spelling. Each reports what it sees to /test/report (see app_area.h),
// so tests read the effect of a key or a menu entry from the page's side.

namespace httplib {
class Server;
}

namespace devservice {

void add_window_pages(httplib::Server& server);

}  // namespace devservice
