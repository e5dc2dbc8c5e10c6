#pragma once
// A record's fields as one list: key and member, in the order they are written. The request
// reader, the JSON writer and the page's generated types all follow it, so a field is
// declared once, beside its member:
//
//   struct UpdateSavePathData {
//     std::string save_path;
//     static constexpr auto fields() { return std::tuple{field("save_path", &UpdateSavePathData::save_path)}; }
//   };
//
// A member of type std::optional<T> is optional (left out when absent; read as absent when
// missing or null); any other member is required.
//
// No <expected> here: the fuzz target compiles this with clang 14.
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace pastelo {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

// The base of a record without fields.
struct NoFields {
  static constexpr auto fields() { return std::tuple<>{}; }
};

template <class T>
concept FieldRecord = requires {
  T::fields();
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// Calls visit(key, member) for each field in order.
template <FieldRecord Record, class Visit>
void for_each_field(Record& record, Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f.key, record.*(f.member)), ...); }, Record::fields());
}

// Calls visit(key, member) in order until one returns true; true when one did.
template <FieldRecord Record, class Visit>
bool visit_fields_until(Record& record, Visit&& visit) {
  return std::apply([&](const auto&... f) { return (visit(f.key, record.*(f.member)) || ...); }, Record::fields());
}

}  // namespace pastelo
