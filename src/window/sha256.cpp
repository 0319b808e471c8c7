#include "window/sha256.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

namespace ombrix::window {

namespace {

struct ChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

}  // namespace

Sha256Digest sha256(std::string_view data) {
  std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  // GChecksum takes a signed length; feed very large inputs in pieces.
  constexpr std::size_t kPiece = 1 << 30;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    const std::string_view piece = data.substr(at, kPiece);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(piece.data()),
                      static_cast<gssize>(piece.size()));
  }
  Sha256Digest digest{};
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  // GLib only writes a digest into a buffer of the right size; anything else is a broken build.
  if (length != digest.size()) std::abort();
  return digest;
}

}  // namespace ombrix::window
