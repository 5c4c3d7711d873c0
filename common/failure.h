#pragma once

// What went wrong, handed back by the libraries to a tool's main layer, which
// reports it (see reporter.h). Libraries never print or exit.

#include <string>
#include <utility>
#include <variant>
#include <vector>

// The lines that tell the user what went wrong, in order.
struct Failure {
  std::vector<std::string> lines;
};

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
