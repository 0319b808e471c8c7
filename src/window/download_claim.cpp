#include "window/download_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "window/downloads.h"

namespace ombrix::window {

namespace {

// Each lost race means another program created the very name we chose in the
// moment between looking and creating; this many in a row is not a race.
constexpr int kClaimAttempts = 16;

std::optional<Placeholder> create_placeholder(const std::filesystem::path& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  ::close(fd);
  if (!known) return Placeholder{};
  return Placeholder{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<DownloadClaim> claim_download_destination(const std::optional<std::filesystem::path>& folder,
                                                        const std::filesystem::path& proposed,
                                                        const url::Url& download_url) {
  std::optional<std::filesystem::path> candidate = download_destination(folder, proposed, download_url);
  if (!candidate) return std::nullopt;
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    int error = 0;
    if (auto placeholder = create_placeholder(*candidate, error)) return DownloadClaim{*candidate, placeholder};
    if (error != EEXIST) break;
    // The name is taken now; download_path sees that and moves on.
    std::filesystem::path next = download_path(*folder, proposed, download_url);
    if (next == *candidate) break;  // all numbered names are taken
    candidate = std::move(next);
  }
  return DownloadClaim{*candidate, std::nullopt};
}

void release_download_claim(const DownloadClaim& claim) {
  if (!claim.placeholder) return;
  struct stat status {};
  if (::lstat(claim.path.c_str(), &status) != 0) return;
  if (!S_ISREG(status.st_mode) || status.st_size != 0) return;
  if (status.st_dev != claim.placeholder->device || status.st_ino != claim.placeholder->inode) return;
  ::unlink(claim.path.c_str());
}

}  // namespace ombrix::window
