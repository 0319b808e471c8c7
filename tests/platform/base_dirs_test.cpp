/*
 * Checks how the config, data and state folders are derived from an environment handed in as a
 * plain value, so no case has to change the process's own variables. An absolute XDG value wins, a
 * missing or relative one gives way to HOME, and without a usable HOME there is no folder at all.
 */
#include "platform/base_dirs.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix::platform {
namespace {

TEST(BaseDirs, FollowTheBaseDirectoryConvention) {
  struct Case {
    const char* name;
    // Filled by position: config, data, HOME, then state. The table leaves the fourth out, so it
    // keeps its default.
    BaseDirEnvironment env;
    // Nullopt expects no folder: HOME set to "home" must not give home/.config, which would depend
    // on the working directory.
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> data;
  };
  const std::vector<Case> cases = {
      {"XDG variables win", {"/x/config", "/x/data", "/home/u"},
       "/x/config/app.ombrix.desktop", "/x/data/app.ombrix.desktop"},
      {"HOME fallbacks", {std::nullopt, std::nullopt, "/home/u"},
       "/home/u/.config/app.ombrix.desktop", "/home/u/.local/share/app.ombrix.desktop"},
      {"empty XDG values fall back", {"", "", "/home/u"},
       "/home/u/.config/app.ombrix.desktop", "/home/u/.local/share/app.ombrix.desktop"},
      {"relative XDG values fall back", {"rel/config", "rel/data", "/home/u"},
       "/home/u/.config/app.ombrix.desktop", "/home/u/.local/share/app.ombrix.desktop"},
      {"no usable directory at all", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt,
       std::nullopt},
      {"relative HOME only", {std::nullopt, std::nullopt, "home"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(config_dir(c.env, "app.ombrix.desktop"), c.config);
    EXPECT_EQ(data_dir(c.env, "app.ombrix.desktop"), c.data);
  }
}

TEST(BaseDirs, StateFolderFollowsXdgStateHomeElseLocalState) {
  EXPECT_EQ(state_dir({std::nullopt, std::nullopt, "/home/u", "/x/state"}, "ombrix-desktop"),
            std::filesystem::path("/x/state/ombrix-desktop"));
  EXPECT_EQ(state_dir({std::nullopt, std::nullopt, "/home/u", "rel"}, "ombrix-desktop"),
            std::filesystem::path("/home/u/.local/state/ombrix-desktop"));
  EXPECT_EQ(state_dir({std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "ombrix-desktop"), std::nullopt);
}

}  // namespace
}  // namespace ombrix::platform
