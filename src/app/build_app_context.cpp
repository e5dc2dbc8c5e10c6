#include "app/build_app_context.hpp"

#include "assets/asset_lookup.hpp"
#include "pastelo/build_settings.hpp"
#include "shell/app_handle.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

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

  const auto* icon = assets::find_file(assets::embedded_icon_files(), "/32x32.png");
  if (!icon) return fail("the embedded icon icons/32x32.png is missing");
  auto icon_png = assets::decompress(*icon);
  if (!icon_png) return fail(icon_png.error());
  context.icon_png = std::move(*icon_png);

  if (!assets::find_file(files, "/index.html")) return fail("the embedded web files have no index.html");
  context.files = files;
  return context;
}

}  // namespace pastelo
