#pragma once
// The system URL opener on POSIX: `xdg-open URL` (macOS: `/usr/bin/open URL`) started with
// posix_spawn, the URL as its only argument, no shell, standard streams on /dev/null, not
// waited for (a detached thread reaps it so no zombie stays behind).
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"

namespace pastelo {

// The platform's opener program: searched on PATH when it has no slash.
std::string default_url_opener_program();

class ProcessUrlOpener : public UrlOpener {
 public:
  explicit ProcessUrlOpener(std::string program = default_url_opener_program());
  [[nodiscard]] Status open(std::string_view url) override;

 private:
  std::string program_;
};

}  // namespace pastelo
