#include "mcp_area.h"

#include <httplib.h>

namespace devservice {

void McpArea::add_routes(httplib::Server&) {}

void McpArea::shutdown() {}

}  // namespace devservice
