#include "desktop_area.h"

#include <httplib.h>

namespace devservice {

void DesktopArea::add_routes(httplib::Server&) {}

void DesktopArea::shutdown() {}

}  // namespace devservice
