#include "worker/answer_body.h"

#include <optional>
#include <string>

namespace ombrix::worker {

namespace {

using nlohmann::json;

// The first pass: counts every value (containers included) and the nesting,
// and stops at the first value past either bound or at the first syntax error.
// It keeps nothing of the body, so a body of millions of empty containers costs
// only the time to read up to the bound. (A tree built with a parser callback
// instead would be built first and judged after, and nlohmann's callback parser
// also looks through the parent array each time an object closes: quadratic.)
class ShapeCheck final : public json::json_sax_t {
 public:
  enum class Verdict { fits, too_deep, too_many, not_json };

  [[nodiscard]] Verdict verdict() const { return verdict_; }
  [[nodiscard]] std::optional<std::size_t> error_byte() const { return error_byte_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
    error_byte_ = position;
    return stop(Verdict::not_json);
  }

 private:
  bool stop(Verdict verdict) {
    verdict_ = verdict;
    return false;
  }
  // A value's depth is the number of containers around it: up to 64.
  bool value() {
    if (depth_ > kMaxAnswerDepth) return stop(Verdict::too_deep);
    return ++values_ <= kMaxAnswerValues || stop(Verdict::too_many);
  }
  bool open() {
    if (!value()) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t values_ = 0;
  int depth_ = 0;
  Verdict verdict_ = Verdict::fits;
  std::optional<std::size_t> error_byte_;
};

}  // namespace

std::variant<json, Failure> read_answer_body(std::string_view body) {
  ShapeCheck shape;
  (void)json::sax_parse(body, &shape);
  switch (shape.verdict()) {
    case ShapeCheck::Verdict::too_deep:
      return Failure{"the answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep"};
    case ShapeCheck::Verdict::too_many:
      return Failure{"the answer holds more than " + std::to_string(kMaxAnswerValues) + " values"};
    case ShapeCheck::Verdict::not_json:
      // By position only: the reader's own message quotes the bytes around the
      // error, and those may be a token or a prompt.
      if (const auto byte = shape.error_byte()) {
        return Failure{"the answer is not JSON (at byte " + std::to_string(*byte) + " of " +
                       std::to_string(body.size()) + ")"};
      }
      return Failure{"the answer is not JSON"};
    case ShapeCheck::Verdict::fits:
      break;
  }
  // No callback: the tree is built in one pass, linear in its size, which the
  // bounds above keep small.
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) return Failure{"the answer is not JSON"};
  return answer;
}

}  // namespace ombrix::worker
