#pragma once

// What went wrong, handed back by the libraries to a tool's main layer, which
// reports it (see reporter.h). Libraries never print or exit.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The lines that tell the user what went wrong, in order.
struct Failure {
  std::vector<std::string> lines;
};

// A line of a failure: "SUBJECT: error: MESSAGE", where the subject is the
// tool or the file that the message is about.
inline std::string errorLine(std::string_view subject, std::string_view message) {
  return std::string(subject) + ": error: " + std::string(message);
}

// A value, or the failure that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const Failure& failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};
