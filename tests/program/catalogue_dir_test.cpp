// Where the program finds its catalogues: beside it in a build folder, else
// under the prefix it is installed in, whichever of its two programs runs.

#include <gtest/gtest.h>

#include <filesystem>

#include "product/translation.h"
#include "support/scratch_dir.h"

namespace ombrix::product {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueDir, BesideABuiltProgramElseUnderItsPrefix) {
  ombrix::testing::ScratchDir build;
  fs::create_directories(build.path() / "locale");
  EXPECT_EQ(catalogue_dir(build.path() / "ombrix-desktop-window"), build.path() / "locale");

  EXPECT_EQ(catalogue_dir("/opt/ombrix/bin/ombrix-desktop"), fs::path("/opt/ombrix/share/locale"));
  EXPECT_EQ(catalogue_dir("/opt/ombrix/libexec/ombrix-desktop/ombrix-desktop-window"),
            fs::path("/opt/ombrix/share/locale"));
  EXPECT_EQ(catalogue_dir("/somewhere/else/ombrix-desktop"), fs::path("/usr/share/locale"));
  EXPECT_EQ(catalogue_dir(""), fs::path("/usr/share/locale"));
}

}  // namespace
}  // namespace ombrix::product
