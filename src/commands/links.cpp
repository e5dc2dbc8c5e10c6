#include "commands/links.hpp"

#include <algorithm>

#include "commands/codes.hpp"
#include "commands/request_id.hpp"
#include "ipc/records.hpp"
#include "pastelo/build_settings.hpp"
#include "support/text.hpp"

namespace pastelo {

std::array<std::string_view, 3> allowed_link_origins() {
  return {build::release_server_origin, build::vendor_site_origin, build::product_page_origin};
}

namespace {

bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

}  // namespace

bool is_allowed_url(std::string_view url, std::span<const std::string_view> origins) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size() || !url.starts_with(scheme)) return false;
  // Raw control characters have no place in a link; browsers drop or re-encode them, so
  // the text checked here and the page opened could differ.
  if (has_control_character(url)) return false;
  for (std::string_view origin : origins) {
    if (url == origin) return true;
    if (url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/') return true;
  }
  return false;
}

bool is_allowed_url(std::string_view url) {
  const auto origins = allowed_link_origins();
  return is_allowed_url(url, origins);
}

CommandResult open_external_link_command(UrlOpener& opener, const OpenExternalLinkRequest& request) {
  auto id = request_id_for("open-external-link");
  if (!id) return std::unexpected(id.error());

  const std::string_view url = text::trim(request.url);
  if (url.empty())
    return std::unexpected(build_ipc_error_with_message(MISSING_PARAMETER_CODE, *id, "链接为空，无法打开"));
  if (!is_allowed_url(url))
    return std::unexpected(build_ipc_error_with_message(INVALID_PARAMETER_CODE, *id, "该链接不受支持，已阻止打开"));

  if (auto opened = opener.open(url); !opened)
    return std::unexpected(
        build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, "打开链接失败，请稍后再试", opened.error()));
  return success_envelope(to_json(OpenExternalLinkData{true}), "已打开链接", *id);
}

}  // namespace pastelo
