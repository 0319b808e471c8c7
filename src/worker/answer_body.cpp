#include "worker/answer_body.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::worker {

namespace {

using nlohmann::json;

// Reads the body in one pass and builds the tree as it goes, counting every
// value (containers included) and the nesting, and stops at the first value
// past either bound or at the first syntax error; the tree is then dropped.
// What was built up to a bound is bounded too. (nlohmann's own parser with a
// callback judges a value only once it is in the tree, and looks through the
// parent array each time an object closes: quadratic in the count.)
class BoundedReader final : public json::json_sax_t {
 public:
  enum class Verdict { fits, too_deep, too_many, not_json };

  [[nodiscard]] Verdict verdict() const { return verdict_; }
  [[nodiscard]] std::optional<std::size_t> error_byte() const { return error_byte_; }
  [[nodiscard]] json take() { return std::move(root_); }

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override { return add(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
  // The reader's buffer is given to be taken: a large string is not copied.
  bool string(string_t& value) override { return add(json(std::move(value))); }
  bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& key) override {
    key_ = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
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
  bool counted() {
    if (open_.size() > static_cast<std::size_t>(kMaxAnswerDepth)) return stop(Verdict::too_deep);
    return ++values_ <= kMaxAnswerValues || stop(Verdict::too_many);
  }
  // Puts `value` into the container being read (the last key names its place
  // in an object; a repeated key keeps the last value, as nlohmann's parser
  // does), or makes it the whole answer; returns where it went. A container's
  // address holds while it is open: nothing is added to its parent until it
  // closes, and a map never moves its values.
  json* place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool add(json&& value) {
    if (!counted()) return false;
    place(std::move(value));
    return true;
  }
  bool open(json&& container) {
    if (!counted()) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<json*> open_;  // the containers being read, outermost first
  std::string key_;
  std::size_t values_ = 0;
  Verdict verdict_ = Verdict::fits;
  std::optional<std::size_t> error_byte_;
};

}  // namespace

std::variant<json, Failure> read_answer_body(std::string_view body) {
  BoundedReader reader;
  const bool read = json::sax_parse(body, &reader);
  switch (reader.verdict()) {
    case BoundedReader::Verdict::too_deep:
      return Failure{"the answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep"};
    case BoundedReader::Verdict::too_many:
      return Failure{"the answer holds more than " + std::to_string(kMaxAnswerValues) + " values"};
    case BoundedReader::Verdict::not_json:
      // By position only: the reader's own message quotes the bytes around the
      // error, and those may be a token or a prompt.
      if (const auto byte = reader.error_byte()) {
        return Failure{"the answer is not JSON (at byte " + std::to_string(*byte) + " of " +
                       std::to_string(body.size()) + ")"};
      }
      return Failure{"the answer is not JSON"};
    case BoundedReader::Verdict::fits:
      break;
  }
  if (!read) return Failure{"the answer is not JSON"};
  return reader.take();
}

}  // namespace ombrix::worker
