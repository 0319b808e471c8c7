// IPv6 addresses in hosts: the IPv6 parser and the serializer with its "::"
// compression (URL Standard, sections 3.5 and 3.6).

#include <array>
#include <charconv>
#include <utility>

#include "platform/url_internal.h"

namespace ombrix::url::detail {

// The IPv6 parser, on the text between the brackets.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  // "If c is U+003A (:), then: if remaining does not start with U+003A (:),
  // return failure; increase pointer by 2; increase pieceIndex by 1; set
  // compress to pieceIndex."
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  // "While c is not the EOF code point:"
  while (at(p) != -1) {
    // "If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure."
    if (piece_index == 8) return std::nullopt;
    // "If c is U+003A (:), then: if compress is non-null, return failure;
    // increase pointer and pieceIndex by 1, set compress to pieceIndex, and continue."
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    // "While length is less than 4 and c is an ASCII hex digit, set value to
    // value × 0x10 + c interpreted as hexadecimal number."
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // "If length is 0, return failure. Decrease pointer by length. If
      // pieceIndex is greater than 6, return failure."
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        // "If numbersSeen is greater than 0: if c is a U+002E (.) and numbersSeen
        // is less than 4, increase pointer by 1; otherwise return failure."
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        // "If c is not an ASCII digit, return failure."
        if (at(p) == -1 || !is_ascii_digit(at(p))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          // "If ipv4Piece is 0, return failure" (no leading zeros).
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // "If numbersSeen is not 4, return failure."
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      // "Increase pointer by 1. If c is the EOF code point, return failure."
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<uint16_t>(value);
  }
  if (compress != -1) {
    // "Let swaps be pieceIndex − compress. Set pieceIndex to 7. While pieceIndex
    // is not 0 and swaps is greater than 0, swap address[pieceIndex] with
    // address[compress + swaps − 1], and then decrease both by 1."
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // "Otherwise, if compress is null and pieceIndex is not 8, return failure."
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const std::array<uint16_t, 8>& address) {
  // "Let compress be the index of the first of the longest sequences of zero
  // pieces (of length 2 or more), or null."
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, address[i], 16).ptr;
    out.append(text, end - text);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

}  // namespace ombrix::url::detail
