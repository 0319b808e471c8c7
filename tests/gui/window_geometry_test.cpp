/*
 * Covers what is remembered of a window between runs: its size, position, maximized state and
 * zoom. An observation of the live window is folded into the saved geometry, a map from window
 * name to geometry is turned into JSON and back, and that JSON is saved to and loaded from a file.
 * Reading is lenient throughout: a bad value costs that value, a bad entry costs that entry, and a
 * file that cannot be used gives an empty map.
 */
#include "gui/window_geometry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/odd_files.h"
#include "support/scratch_dir.h"

namespace ombrix::gui {
namespace {

TEST(WindowGeometry, ObserveKeepsSizeAndPositionOnlyOfANormalWindow) {
  // The saved state differs from every observation below, so a value kept by mistake and one
  // overwritten by mistake both show.
  const WindowGeometry start{WindowSize{1000, 700}, WindowPosition{5, 6}, false};
  struct Case {
    const char* name;
    WindowObservation now;
    WindowGeometry expected;
  };
  // An observation lists size, position, maximized and minimized. Minimized is decided first and
  // hides even the maximized flag. A maximized window updates that flag alone, so 1920 by 1080
  // never replaces the 1000 by 700 to which the window would be restored. For a normal window,
  // size and position are judged separately: a zero width drops the whole size but still records
  // the position 40, 50.
  const Case cases[] = {
      {"normal window records all", {{1100, 750}, WindowPosition{40, 50}, false, false},
       {WindowSize{1100, 750}, WindowPosition{40, 50}, false}},
      {"maximized keeps the normal geometry", {{1920, 1080}, WindowPosition{0, 0}, true, false},
       {WindowSize{1000, 700}, WindowPosition{5, 6}, true}},
      {"minimized changes nothing", {{0, 0}, WindowPosition{0, 0}, false, true}, start},
      {"minimized while maximized changes nothing", {{1, 1}, WindowPosition{0, 0}, true, true}, start},
      {"zero width is not recorded", {{0, 750}, WindowPosition{40, 50}, false, false},
       {WindowSize{1000, 700}, WindowPosition{40, 50}, false}},
      {"zero height is not recorded", {{1100, 0}, WindowPosition{40, 50}, false, false},
       {WindowSize{1000, 700}, WindowPosition{40, 50}, false}},
      {"unknown position keeps the saved one", {{1100, 750}, std::nullopt, false, false},
       {WindowSize{1100, 750}, WindowPosition{5, 6}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(observe(start, c.now), c.expected);
  }
}

TEST(WindowGeometry, SerializedStatesReadBackUnchanged) {
  // A position may be negative, as on a screen to the left of the main one, and must survive the
  // round trip. Missing size and position leave their keys out instead of writing zeros, so they
  // read back as missing. The exact text also fixes the alphabetical order of the keys.
  const WindowGeometries states = {
      {"main", {WindowSize{1280, 820}, WindowPosition{-10, 20}, true}},
      {"other", {std::nullopt, std::nullopt, false}},
  };
  const std::string text = serialize_window_geometries(states);
  EXPECT_EQ(text,
            R"({"main":{"height":820,"maximized":true,"width":1280,"x":-10,"y":20},"other":{"maximized":false}})");
  EXPECT_EQ(parse_window_geometries(text), states);
}

// A zoom of 100 % is the default and is left out, so an entry without the key has to read back as
// equal to one that was never zoomed.
TEST(WindowGeometry, ZoomIsAKeyOfItsOwnWrittenOnlyWhenNotOneHundredPercent) {
  WindowGeometry zoomed{WindowSize{1280, 820}, std::nullopt, false};
  zoomed.zoom = 1.25;
  const WindowGeometries states = {{"main", zoomed}, {"other", {WindowSize{900, 600}, std::nullopt, false}}};
  const std::string text = serialize_window_geometries(states);
  EXPECT_EQ(text, R"({"main":{"height":820,"maximized":false,"width":1280,"zoom":1.25},)"
                  R"("other":{"height":600,"maximized":false,"width":900}})");
  EXPECT_EQ(parse_window_geometries(text), states);
}

TEST(WindowGeometry, ParseSkipsWhatDoesNotHaveTheShape) {
  struct Case {
    const char* name;
    const char* text;
    WindowGeometries expected;
  };
  // Width and height stand or fall together: a width of -1 also drops the valid height of 5, while
  // the position beside it is kept. 99999999999 is beyond a 32-bit integer and has to be dropped,
  // not wrapped to some smaller number. An entry that is an object stays in the map even when
  // nothing in it was usable; one that is not an object disappears.
  const Case cases[] = {
      {"not JSON", "{", {}},
      {"not an object", "[1]", {}},
      {"entry not an object", R"({"main":3})", {}},
      {"negative size dropped, position kept", R"({"main":{"width":-1,"height":5,"x":1,"y":2}})",
       {{"main", {std::nullopt, WindowPosition{1, 2}, false}}}},
      {"size as strings dropped", R"({"main":{"width":"1","height":"2","maximized":true}})",
       {{"main", {std::nullopt, std::nullopt, true}}}},
      {"out of range number dropped", R"({"main":{"width":99999999999,"height":5}})",
       {{"main", {std::nullopt, std::nullopt, false}}}},
      {"zoom beyond the ladder reads as 100 %", R"({"main":{"maximized":true,"zoom":5}})",
       {{"main", {std::nullopt, std::nullopt, true}}}},
      {"zoom as a string reads as 100 %", R"({"main":{"zoom":"2"}})", {{"main", {}}}},
      {"keys it does not know are skipped", R"({"main":{"maximized":true,"theme":"dark"}})",
       {{"main", {std::nullopt, std::nullopt, true}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_window_geometries(c.text), c.expected);
  }
}

TEST(WindowGeometry, SaveCreatesTheDirectoryAndLoadReadsItBack) {
  // mkdtemp writes the generated name over the six X's, so this has to be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/window-state-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  // The config folder does not exist yet. Loading must take that as nothing saved, and saving must
  // create the folder.
  const auto path = dir / "config" / ".window-state.json";
  EXPECT_TRUE(load_window_geometries(path).empty());
  const WindowGeometries states = {{"main", {WindowSize{900, 600}, WindowPosition{1, 2}, false}}};
  ASSERT_TRUE(save_window_geometries(path, states));
  EXPECT_EQ(load_window_geometries(path), states);
  // Nothing may be left behind under the .tmp name once a save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  std::filesystem::remove_all(dir);
}

// Read before the window appears: what sits at the path must neither hold
// the window nor fill its memory.
TEST(WindowGeometry, AnOddFileAtThePathNeitherHoldsNorFillsTheReader) {
  const testing::ScratchDir dir;
  const std::filesystem::path file = dir.path() / ".window-state.json";
  for (const auto& odd : testing::odd_files()) {
    SCOPED_TRACE(odd.name);
    // What the previous round left may not be a plain file, and the next one needs the path free,
    // hence remove_all.
    std::filesystem::remove_all(file);
    odd.make(file);
    // The lambda holds its own copy of the path, so a read that is still going does not depend on
    // this loop's variables. An empty result means that time ran out, which is different from an
    // empty map: that is the answer wanted for each odd file.
    const auto read = testing::read_within<WindowGeometries>(file, [file] { return load_window_geometries(file); });
    ASSERT_TRUE(read) << "still reading after 10 s";
    EXPECT_TRUE(read->empty());
  }
}

}  // namespace
}  // namespace ombrix::gui
