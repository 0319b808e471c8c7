/*
 * One-shot hashing; the result is 32 raw bytes, not hex text.
 */
#pragma once
// SHA-256 digests.

#include <array>
#include <cstdint>
#include <string_view>

namespace ombrix::window {

using Sha256Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::string_view data);

}  // namespace ombrix::window
