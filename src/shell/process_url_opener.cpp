/*
 * Starts the platform's opener program with the URL as its single argument and reports whether the
 * start worked, not whether the URL opened.
 */
#include "shell/process_url_opener.hpp"

#include "support/process.hpp"

namespace pastelo {

std::string default_url_opener_program() {
#ifdef __APPLE__
  return "/usr/bin/open";
#else
  return "xdg-open";
#endif
}

ProcessUrlOpener::ProcessUrlOpener(std::string program) : program_(std::move(program)) {}

Status ProcessUrlOpener::open(std::string_view url) {
  const std::string url_text(url);
  // Program arguments end at the first NUL, so the opener would receive a shortened URL.
  if (url_text.find('\0') != std::string::npos) return fail("URL contains a NUL character");
  if (auto started = start_detached({program_, url_text}); !started)
    return fail("Failed to start " + program_ + ": ", started.error());
  return {};
}

}  // namespace pastelo
