#pragma once
// The operating system's text for an error number, always in English: error details and
// diagnostic lines are English whatever language the desktop runs in (GTK sets the
// process's locale, and strerror follows it).
#include <string>

namespace pastelo {

std::string system_error_text(int error_number);
// The text of the current errno.
std::string errno_text();

}  // namespace pastelo
