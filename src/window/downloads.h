#pragma once
// Where the main window's downloads are saved: in the user's download folder,
// under a name that cannot leave that folder or hide as a dot file, and that
// is not taken yet. Runs on the GUI thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/url.h"

namespace ombrix::window {

// The name used when neither the web view nor the URL offers one.
inline constexpr std::string_view kDefaultDownloadName = "ombrix-download";

// The destination for a download that the web view proposes to save at
// `proposed` (its file name is the web view's suggestion), fetched from
// `download_url`: `folder` joined with a cleaned name, numbered "stem (n).ext"
// while an entry of that name exists. When every number up to 999 is taken the
// result is the one with 999, which exists, so the download then fails rather
// than overwrite it.
[[nodiscard]] std::filesystem::path download_path(const std::filesystem::path& folder,
                                                  const std::filesystem::path& proposed,
                                                  const url::Url& download_url);

// The requested event: the destination to use, or nothing to cancel the
// download when the user has no download folder (there is no fallback folder).
[[nodiscard]] std::optional<std::filesystem::path> download_destination(
    const std::optional<std::filesystem::path>& folder, const std::filesystem::path& proposed,
    const url::Url& download_url);

// The finished event: the saved file, absolute and without symbolic links, to
// show selected in the file manager; nothing for a failed download or a path
// that cannot be resolved.
[[nodiscard]] std::optional<std::filesystem::path> download_to_reveal(
    bool succeeded, const std::optional<std::filesystem::path>& final_path);

}  // namespace ombrix::window
