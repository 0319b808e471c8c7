#include "work_area.h"

#include <httplib.h>

namespace devservice {

void WorkArea::add_routes(httplib::Server&) {}

void WorkArea::shutdown() {}

}  // namespace devservice
