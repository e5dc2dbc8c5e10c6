/*
 * Looks error numbers up in a "C" locale created once, on the first call, and falls back to "error
 * N" when that creation fails.
 */
#include "support/system_error.hpp"

#include <locale.h>
#include <string.h>

#include <cerrno>

namespace pastelo {

std::string system_error_text(int error_number) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale) return ::strerror_l(error_number, c_locale);
  return "error " + std::to_string(error_number);
}

std::string errno_text() { return system_error_text(errno); }

}  // namespace pastelo
