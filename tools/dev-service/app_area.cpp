#include "app_area.h"

#include <httplib.h>

namespace devservice {

void AppArea::add_routes(httplib::Server&) {}

void AppArea::shutdown() {}

}  // namespace devservice
