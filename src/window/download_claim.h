#pragma once
// Claiming a download's destination. The name that download_path chooses is
// free when it looks, but the web view creates the file only later, so two
// downloads that start together (or another program) could be handed the same
// name, and the later one would fail. Creating the file at once, exclusively,
// makes the choice final: a name that turns out to be taken in between is
// passed over for the next free one. The web view then writes over the empty
// placeholder, which is ours.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/url.h"

namespace ombrix::window {

// The file created to hold a name, told apart from whatever may replace it.
struct Placeholder {
  dev_t device = 0;
  ino_t inode = 0;
};

struct DownloadClaim {
  std::filesystem::path path;
  // Empty when no placeholder could be made (every numbered name is taken, or
  // the folder cannot be written): the web view then meets the same obstacle,
  // must not overwrite, and the download fails.
  std::optional<Placeholder> placeholder;
};

// The destination for a download proposed at `proposed` from `download_url`,
// with its placeholder created; nothing when there is no download folder.
[[nodiscard]] std::optional<DownloadClaim> claim_download_destination(
    const std::optional<std::filesystem::path>& folder, const std::filesystem::path& proposed,
    const url::Url& download_url);

// For a download that failed or was cancelled: removes its placeholder if that
// is still the empty file the claim created.
void release_download_claim(const DownloadClaim& claim);

}  // namespace ombrix::window
