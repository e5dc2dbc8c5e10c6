#pragma once
// The page's side of the wire (ui/src/api/wire.ts) written from the back end's own
// declarations: every command of the table with its request and data records, every event
// with its payload, every record's schema, and the page's text key of each error code.
#include <string>

namespace pastelo::testing {

std::string wire_typescript();

}  // namespace pastelo::testing
