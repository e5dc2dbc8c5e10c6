/*
 * Checks the error values that a failed Status carries: a kind taken from some module's enum, a
 * text and an errno number. The tests compare kinds across enums, wrap an inner error with more
 * context, build one from errno and print each combination. Two small enums stand for two modules.
 */
#include "support/result.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace pastelo {
namespace {

// The error_kind_name overload beside each enum supplies the text that ErrorKind::name() is
// expected to return.
enum class FirstKind { a, b };
std::string_view error_kind_name(FirstKind kind) { return kind == FirstKind::a ? "FirstKind::a" : "FirstKind::b"; }
enum class SecondKind { a };
std::string_view error_kind_name(SecondKind) { return "SecondKind::a"; }

Status failing_with(ErrorKind kind) { return fail(kind, "inner", ENOENT); }

TEST(ErrorKind, TellsValuesAndEnumsApart) {
  EXPECT_EQ(ErrorKind(FirstKind::a), ErrorKind(FirstKind::a));
  EXPECT_NE(ErrorKind(FirstKind::a), ErrorKind(FirstKind::b));
  // The same number in another module's enum is another kind.
  EXPECT_NE(ErrorKind(FirstKind::a), ErrorKind(SecondKind::a));
  // FirstKind::a has the value 0, so an empty kind has to be told apart from a kind whose number
  // is zero.
  EXPECT_NE(ErrorKind(FirstKind::a), ErrorKind{});
  EXPECT_EQ(ErrorKind(FirstKind::b).as<FirstKind>(), FirstKind::b);
  // Asking for the wrong enum gives nullopt rather than the number converted to that enum.
  EXPECT_EQ(ErrorKind(FirstKind::b).as<SecondKind>(), std::nullopt);
  EXPECT_EQ(ErrorKind{}.name(), "none");
  EXPECT_EQ(ErrorKind(SecondKind::a).name(), "SecondKind::a");
}

TEST(Error, ContextKeepsKindAndErrorNumber) {
  auto passed = []() -> Status {
    // Without a new kind, the wrapping error takes over both the kind and the errno number of the
    // inner one.
    if (auto inner = failing_with(FirstKind::b); !inner) return fail("outer: ", inner.error());
    return {};
  }();
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error().text, "outer: inner");
  EXPECT_EQ(passed.error().kind, FirstKind::b);
  EXPECT_EQ(passed.error().error_number, ENOENT);

  auto renamed = []() -> Status {
    // With a kind given, only the kind is replaced; the inner text and errno number still come
    // through.
    if (auto inner = failing_with(FirstKind::b); !inner) return fail(SecondKind::a, "outer: ", inner.error());
    return {};
  }();
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().text, "outer: inner");
  EXPECT_EQ(renamed.error().kind, SecondKind::a);
  EXPECT_EQ(renamed.error().error_number, ENOENT);
}

TEST(Error, FromErrnoCarriesItsNumberAndText) {
  // Set right before the call, because other library calls may overwrite errno.
  errno = EACCES;
  Status failed = fail_errno(FirstKind::a, "cannot open: ");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "cannot open: Permission denied");
  EXPECT_EQ(failed.error().error_number, EACCES);
  EXPECT_EQ(failed.error().kind, FirstKind::a);
}

TEST(Error, PrintsKindAndNumberOnlyWhenThere) {
  auto printed = [](const Error& error) {
    std::ostringstream out;
    out << error;
    return out.str();
  };
  // The bracketed suffix is left out when there is neither kind nor number, and the comma appears
  // only when both are there.
  EXPECT_EQ(printed(Error{{}, 0, "plain"}), "plain");
  EXPECT_EQ(printed(Error{FirstKind::b, 0, "t"}), "t [FirstKind::b]");
  EXPECT_EQ(printed(Error{{}, ENOENT, "t"}), "t [errno 2]");
  EXPECT_EQ(printed(Error{SecondKind::a, ENOENT, "t"}), "t [SecondKind::a, errno 2]");
}

}  // namespace
}  // namespace pastelo
