#pragma once
// Bytes from the operating system's cryptographic random source.

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <variant>
#include <vector>

namespace ombrix::platform {

using RandomBytes = std::variant<std::vector<std::uint8_t>, std::error_code>;

// `count` bytes from getrandom(2) (the kernel's random device where that call
// does not exist), or the system error that stopped it. Blocks only until the
// kernel's pool is first initialised after boot.
[[nodiscard]] RandomBytes random_bytes(std::size_t count);

}  // namespace ombrix::platform
