/*
 * Turns window geometry into JSON text and back, and folds live observations into the state to
 * keep. Loading goes from a size-limited read through the parser, which drops a bad field or entry
 * without giving up the rest. Saving serializes the whole map and replaces the file by rename. No
 * state is held here: callers own the map and pass it in.
 */
#include "gui/window_geometry.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "gui/zoom.h"
#include "platform/json_members.h"
#include "platform/private_file.h"

namespace ombrix::gui {

namespace {

using nlohmann::json;

std::optional<int> int_member(const json& object, std::string_view name) {
  const json* member = platform::json_member(object, name);
  if (member == nullptr || !member->is_number_integer()) return std::nullopt;
  auto value = member->get<int64_t>();
  // 3000000000 fits int64_t but not a 32-bit int, so it counts as absent rather than being
  // narrowed to another number.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<WindowGeometry> parse_entry(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowGeometry state;
  auto width = int_member(entry, "width");
  auto height = int_member(entry, "height");
  // Width and height stand or fall together: 800 by 0 leaves no size, yet the entry's position,
  // flag and zoom are still read.
  if (width && height && *width > 0 && *height > 0) state.size = WindowSize{*width, *height};
  auto x = int_member(entry, "x");
  auto y = int_member(entry, "y");
  if (x && y) state.position = WindowPosition{*x, *y};
  auto maximized = entry.find("maximized");
  // The type is checked first because get<bool>() throws on a value that is not a boolean.
  state.maximized = maximized != entry.end() && maximized->is_boolean() && maximized->get<bool>();
  const json* zoom = platform::json_member(entry, "zoom");
  if (zoom != nullptr && zoom->is_number() && zoom_in_range(zoom->get<double>())) state.zoom = zoom->get<double>();
  return state;
}

}  // namespace

WindowGeometry observe(WindowGeometry kept, const WindowObservation& now) {
  if (now.minimized) return kept;
  kept.maximized = now.maximized;
  // Keeps the size to return to: 800x600 observed as maximized at 1920x1080 stays 800x600 with the
  // flag set.
  if (now.maximized) return kept;
  if (now.size.width > 0 && now.size.height > 0) kept.size = now.size;
  if (now.position) kept.position = now.position;
  return kept;
}

WindowGeometries parse_window_geometries(std::string_view text) {
  WindowGeometries states;
  // With exceptions turned off, malformed text yields a discarded value, tested below.
  auto doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return states;
  for (const auto& [label, entry] : doc.items()) {
    if (auto state = parse_entry(entry)) states[label] = *state;
  }
  return states;
}

std::string serialize_window_geometries(const WindowGeometries& states) {
  json doc = json::object();
  for (const auto& [label, state] : states) {
    json entry = {{"maximized", state.maximized}};
    if (state.size) {
      entry["width"] = state.size->width;
      entry["height"] = state.size->height;
    }
    if (state.position) {
      entry["x"] = state.position->x;
      entry["y"] = state.position->y;
    }
    // Leaving the key out loses nothing, since parse_entry starts from the default zoom.
    if (state.zoom != kDefaultZoom) entry["zoom"] = state.zoom;
    doc[label] = std::move(entry);
  }
  // A label with invalid UTF-8 would make the default strict handler throw; here the bad bytes are
  // replaced.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

WindowGeometries load_window_geometries(const std::filesystem::path& path) {
  // Read before the window appears: a FIFO, a link to a device or a huge
  // file at the path must neither hold the window nor fill its memory.
  const std::optional<std::string> text = platform::read_private_file(path, kMaxWindowStateBytes);
  if (!text) return {};
  return parse_window_geometries(*text);
}

bool save_window_geometries(const std::filesystem::path& path, const WindowGeometries& states) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  // Written beside the file and renamed over it, so that a crash mid-write
  // leaves the previous geometry rather than half a file.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << serialize_window_geometries(states);
    // Flushing before the rename brings out buffered write errors, and a failed open also ends
    // here, with the old file untouched.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace ombrix::gui
