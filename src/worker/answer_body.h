#pragma once
// The body of the service's answer read as one JSON value. The body may be any
// 64 MiB the service (or whatever stands in its place) sends, so the reader
// holds to bounds that no shape of it can break: every value is counted as it
// is read, and the reading stops at the first one past a bound.

#include <cstddef>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "worker/service_client.h"

namespace ombrix::worker {

// Copying, comparing or printing a JSON value recurses once per level of
// nesting, so a deeper answer is refused rather than left to overflow the
// stack of whoever handles it. The service's answers are a few levels deep.
inline constexpr int kMaxAnswerDepth = 64;
// Every value kept in a tree costs 16 bytes and more (an empty array or object
// about 50), so a body under the size cap made of tiny values (`[0,0,...]`,
// `[[],[],...]`) would take a gigabyte. Containers count as values. The
// service's answers hold a few dozen.
inline constexpr std::size_t kMaxAnswerValues = 100'000;

// The value, or a failure that says why there is none without quoting the body
// (which may carry a token or a prompt). Time and memory are linear in the
// body's size.
[[nodiscard]] std::variant<nlohmann::json, Failure> read_answer_body(std::string_view body);

}  // namespace ombrix::worker
