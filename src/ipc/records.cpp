/*
 * Serializes record JSON, replacing invalid UTF-8 with U+FFFD rather than throwing.
 */
#include "ipc/records.hpp"

namespace pastelo {

std::string to_json_text(const RecordJson& value) {
  return value.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

}  // namespace pastelo
