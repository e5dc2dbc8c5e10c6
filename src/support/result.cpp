/*
 * Makes errors out of the current errno and prints them, with the kind and number sharing one
 * bracket: "text [read, errno 2]", or "text [errno 2]" without a kind.
 */
#include "support/result.hpp"

#include <cerrno>
#include <ostream>

#include "support/system_error.hpp"

namespace pastelo {

std::unexpected<Error> fail_errno(ErrorKind kind, std::string_view context) {
  // Saved first, because building the string may change errno.
  const int error_number = errno;
  return fail(kind, std::string(context) + system_error_text(error_number), error_number);
}

std::ostream& operator<<(std::ostream& out, const ErrorKind& kind) { return out << kind.name(); }

std::ostream& operator<<(std::ostream& out, const Error& error) {
  out << error.text;
  if (error.kind) out << " [" << error.kind;
  if (error.error_number != 0) out << (error.kind ? ", " : " [") << "errno " << error.error_number;
  if (error.kind || error.error_number != 0) out << "]";
  return out;
}

}  // namespace pastelo
