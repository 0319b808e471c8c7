// The launcher and the window program find each other in a build folder and
// once installed.

#include "program/program_paths.h"

#include <gtest/gtest.h>

namespace ombrix::program {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Order matters in these lists: the neighbour comes first, so a build folder wins over an
// installed copy.
TEST(ProgramPaths, EachFindsTheOtherBesideItThenWhereInstallationPutsIt) {
  EXPECT_EQ(window_program_candidates("/usr/bin/ombrix-desktop"),
            (Paths{"/usr/bin/ombrix-desktop-window", "/usr/libexec/ombrix-desktop/ombrix-desktop-window"}));
  // One folder up from build is /home/ann/src, and libexec/ombrix-desktop is appended there.
  EXPECT_EQ(window_program_candidates("/home/ann/src/build/ombrix-desktop"),
            (Paths{"/home/ann/src/build/ombrix-desktop-window",
                   "/home/ann/src/libexec/ombrix-desktop/ombrix-desktop-window"}));
  EXPECT_EQ(launcher_candidates("/usr/libexec/ombrix-desktop/ombrix-desktop-window"),
            (Paths{"/usr/libexec/ombrix-desktop/ombrix-desktop", "/usr/bin/ombrix-desktop"}));
  // The way back climbs two folders, as from /usr/libexec/ombrix-desktop to /usr, so build leads
  // to /home/ann/bin.
  EXPECT_EQ(launcher_candidates("/home/ann/src/build/ombrix-desktop-window"),
            (Paths{"/home/ann/src/build/ombrix-desktop", "/home/ann/bin/ombrix-desktop"}));
}

}  // namespace
}  // namespace ombrix::program
