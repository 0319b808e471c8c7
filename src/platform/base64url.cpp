/*
 * Encodes bytes as unpadded base64url, four characters for each three bytes and a shorter group
 * for what is left.
 */
#include "platform/base64url.h"

namespace ombrix::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact length, 4/3 of the size rounded up: 4 bytes give 18 / 3 = 6.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3f];
    out += kAlphabet[(group >> 12) & 0x3f];
    out += kAlphabet[(group >> 6) & 0x3f];
    out += kAlphabet[group & 0x3f];
  }
  // One trailing byte gives two characters, two give three; no padding follows.
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // Leftover bytes fill the group from the top with zeros below: a lone 0xff gives indexes 63 and
  // 48, "_w".
  const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
  out += kAlphabet[(group >> 18) & 0x3f];
  out += kAlphabet[(group >> 12) & 0x3f];
  if (rest == 2) out += kAlphabet[(group >> 6) & 0x3f];
  return out;
}

}  // namespace ombrix::platform
