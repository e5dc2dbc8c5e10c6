#pragma once
// What the native window takes from the entry page before the page has loaded: its title
// and its background colour (the page's <meta name="theme-color">), so that the window's
// first frame already looks like the page.
#include <string>
#include <string_view>

namespace pastelo::assets {

struct EntryPageLooks {
  std::string title;       // the text of <title>, entities decoded; empty when none
  std::string background;  // "#rrggbb" from <meta name="theme-color">; empty when none or unreadable
};

EntryPageLooks read_entry_page_looks(std::string_view html);

}  // namespace pastelo::assets
