#pragma once
// Errors are values: an operation returns its result or an Error. An Error carries the
// English text that ends up in a log line or in the "err" of an envelope, and beside it what
// callers branch on and tests assert: its kind, and the operating system's error number
// where there is one.
//
//   return fail("nested deeper than 32 levels");                            // a text alone
//   return fail(ConfigError::read, "Failed to read config file: " + why, error_number);
//   return fail_errno(DownloadError::create, "Failed to create download file: ");  // errno's text
//   if (!r) return fail(r.error());                                         // passed on as it is
//   if (!r) return fail("Failed to unpack update: ", r.error());            // more context, kind kept
//   if (!r) return fail(DownloadError::write, "Failed to write download file: ", r.error());
//   if (r.error().kind == ConfigError::read) ...
//
// A kind is a value of a module's own enum class, declared beside the functions that fail
// with it, with an `error_kind_name` function that names its values (for test output):
//
//   enum class ConfigError { folder, lock, read, ... };
//   std::string_view error_kind_name(ConfigError kind);
#include <concepts>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace pastelo {

template <class E>
concept ErrorKindEnum = std::is_enum_v<E> && requires(E kind) {
  { error_kind_name(kind) } -> std::convertible_to<std::string_view>;
};

// One value of any module's kind enum, or none (a failure nobody tells apart).
class ErrorKind {
 public:
  constexpr ErrorKind() = default;
  template <ErrorKindEnum E>
  constexpr ErrorKind(E kind) : domain_(&domain_of<E>), value_(static_cast<int>(kind)) {}

  constexpr explicit operator bool() const { return domain_ != nullptr; }
  // The value when it is one of E's.
  template <ErrorKindEnum E>
  constexpr std::optional<E> as() const {
    if (domain_ != &domain_of<E>) return std::nullopt;
    return static_cast<E>(value_);
  }
  std::string_view name() const { return domain_ ? domain_->name(value_) : "none"; }

  friend constexpr bool operator==(const ErrorKind&, const ErrorKind&) = default;

 private:
  struct Domain {
    std::string_view (*name)(int);
  };
  // One per enum, the same object in every translation unit (an inline variable).
  template <class E>
  static constexpr Domain domain_of{
      [](int value) -> std::string_view { return error_kind_name(static_cast<E>(value)); }};

  const Domain* domain_ = nullptr;
  int value_ = 0;
};

struct Error {
  ErrorKind kind;
  int error_number = 0;  // errno of the failed call; 0 when there is none
  std::string text;
};

// The text, and the kind and error number when there are: for test output and diagnostics.
// What users and logs see is `text`.
std::ostream& operator<<(std::ostream& out, const Error& error);
std::ostream& operator<<(std::ostream& out, const ErrorKind& kind);

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{{}, 0, std::move(text)}); }
inline std::unexpected<Error> fail(ErrorKind kind, std::string text, int error_number = 0) {
  return std::unexpected(Error{kind, error_number, std::move(text)});
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
// The cause told with more context: `context` before its text; its kind and error number kept.
inline std::unexpected<Error> fail(std::string_view context, Error cause) {
  cause.text.insert(0, context);
  return std::unexpected(std::move(cause));
}
// The cause as a failure of another kind: `context` before its text, its error number kept.
inline std::unexpected<Error> fail(ErrorKind kind, std::string_view context, Error cause) {
  cause.kind = kind;
  cause.text.insert(0, context);
  return std::unexpected(std::move(cause));
}
// `context` followed by the operating system's text for the current errno, which it carries.
std::unexpected<Error> fail_errno(ErrorKind kind, std::string_view context);
inline std::unexpected<Error> fail_errno(std::string_view context) { return fail_errno({}, context); }

}  // namespace pastelo
