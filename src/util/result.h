#pragma once
// What an operation that can fail gives back: its value, or the reason it
// failed (a short text for the user). The standard's std::expected is not in
// C++20; this is the small part of it the program needs.
//
//   Result<std::uint64_t> size = RegularFileSize(file);
//   if (!size) return size.failure();  // the reason, on to the caller
//   Use(*size);
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zolva {

// A reason on its way into a Result, of whatever value type the function
// returns: `return Failure{"not a regular file"};`.
template <class Reason>
struct Failure {
  Reason reason;
};
template <class Reason>
Failure(Reason) -> Failure<Reason>;

template <class T, class Reason = std::string>
class Result {
 public:
  // A value converts on its own, unless it has the reason's type: then a
  // text could silently turn a failure into a success, so say Ok(...).
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::decay_t<U>, Result>)&&(
      !std::is_same_v<std::decay_t<U>, Failure<Reason>>)explicit(std::is_same_v<T, Reason>)
      Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class R>
  requires std::is_constructible_v<Reason, R&&> Result(Failure<R> failure)
      : state_(std::in_place_index<1>, std::move(failure.reason)) {}

  static Result Ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result Ok() requires std::is_default_constructible_v<T> { return Ok(T()); }
  static Result Fail(Reason why) { return Result(std::in_place_index<1>, std::move(why)); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok() (else std::bad_variant_access).
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Why it failed; only when !ok().
  const Reason& reason() const { return std::get<1>(state_); }
  // The reason, to hand on as the failure of a Result of another type.
  Failure<Reason> failure() const { return Failure<Reason>{reason()}; }

  bool operator==(const Result&) const = default;

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> at, V&& v) : state_(at, std::forward<V>(v)) {}

  std::variant<T, Reason> state_;
};

// Done, or why not.
template <class Reason>
class Result<void, Reason> {
 public:
  Result() = default;  // done
  template <class R>
  requires std::is_constructible_v<Reason, R&&> Result(Failure<R> failure)
      : state_(std::in_place_index<1>, std::move(failure.reason)) {}

  static Result Ok() { return Result(); }
  static Result Fail(Reason why) { return Failure<Reason>{std::move(why)}; }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const Reason& reason() const { return std::get<1>(state_); }
  Failure<Reason> failure() const { return Failure<Reason>{reason()}; }

  bool operator==(const Result&) const = default;

 private:
  std::variant<std::monostate, Reason> state_;
};

}  // namespace zolva
