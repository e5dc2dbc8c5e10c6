/*
 * Gathers what the shell needs to start into one AppContext: constants from the build settings and
 * user texts, then icons and page looks read from embedded files. The steps run in order, and the
 * first missing or unreadable required piece ends the build with an error instead of a partial
 * context. The entry page is read last because its title and colour overwrite the window defaults
 * set earlier.
 */
#include "app/build_app_context.hpp"

#include "assets/asset_lookup.hpp"
#include "assets/entry_page.hpp"
#include "pastelo/build_settings.hpp"
#include "shell/app_handle.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

namespace {

constexpr std::pair<int, std::string_view> kIconSizes[] = {
    {32, "/32x32.png"}, {64, "/64x64.png"}, {128, "/128x128.png"}};

}  // namespace

Result<AppContext> build_app_context(assets::EmbeddedFileMap files) {
  AppContext context;
  context.product_name = std::string(build::product_name);
  context.version = std::string(build::app_version);
  context.identifier = std::string(build::bundle_identifier);
  context.window = WindowDefinition{.label = std::string(MAIN_WINDOW),
                                    .title = std::string(WINDOW_TITLE_TEXT),
                                    .width = 800,
                                    .height = 600,
                                    .resizable = true,
                                    .centered = false};
  context.tray = TrayDefinition{
      .id = std::string(MAIN_TRAY), .tooltip = std::string(TRAY_TOOLTIP_TEXT), .menu_on_left_click = true};

  for (const auto& [size, path] : kIconSizes) {
    // Icons come from their own embedded map, so passing other web files to this function does not
    // change them.
    const auto* icon = assets::find_file(assets::embedded_icon_files(), path);
    if (!icon) {
      if (size == 32) return fail("the embedded icon icons/32x32.png is missing");
      continue;  // larger sizes only sharpen the picture on dense screens
    }
    auto png = assets::decompress(*icon);
    // Only absence is forgiven for the larger sizes: an icon that is present but does not
    // decompress fails the whole build, whatever its size.
    if (!png) return fail(png.error());
    context.icons.push_back({size, std::move(*png)});
  }

  const auto* entry = assets::find_file(files, "/index.html");
  if (!entry) return fail("the embedded web files have no index.html");
  // The window looks like the page before the page has loaded: its title and its colour.
  if (auto html = assets::decompress(*entry)) {
    const auto looks = assets::read_entry_page_looks(*html);
    // A page without a title keeps WINDOW_TITLE_TEXT, while the background is taken over as read.
    // If the page cannot be decompressed, both stay as they were and the build still succeeds.
    if (!looks.title.empty()) context.window.title = looks.title;
    context.window.background = looks.background;
  }
  context.files = files;
  return context;
}

}  // namespace pastelo
