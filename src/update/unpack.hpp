#pragma once
// Unpacking the Linux update image: a compressed tar archive holding one directory.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

// The unpacked size is capped at this multiple of the archive's size, and never below
// UNPACK_FLOOR_BYTES: a real image compresses about 3:1, a bomb by millions.
inline constexpr std::uint64_t UNPACK_SIZE_FACTOR = 20;
inline constexpr std::uint64_t UNPACK_FLOOR_BYTES = 64ull << 20;

// Why an archive is refused; the texts say it in detail.
enum class UnpackError {
  folder,        // the destination is not usable
  unavailable,   // libarchive is not
  unreadable,    // the archive cannot be opened
  damaged,       // it is truncated or corrupt, or an entry holds more than it declares
  unsafe_entry,  // an absolute name, "..", a second top entry, a hard link, a link that
                 // leaves, a device, FIFO or socket
  over_limit,    // more bytes, entries, levels or time than the limits allow
  write,         // an entry cannot be written
  empty,         // nothing in it
};
std::string_view error_kind_name(UnpackError kind);

// What an image may hold. A real install tree has a handful of entries, seven levels deep,
// and unpacks in a second.
struct UnpackLimits {
  std::uint64_t max_bytes = UNPACK_FLOOR_BYTES;
  std::size_t max_entries = 20000;
  std::size_t max_depth = 40;  // path components of an entry, the top directory included
  std::chrono::milliseconds max_time = std::chrono::minutes(2);
};

// Unpacks ARCHIVE into DEST (an existing, empty directory) with libarchive, and returns
// DEST/TOP, TOP being the archive's one top directory. Refused with a text that says why:
// an absolute name, a ".." component, a second top-level entry, anything but regular files,
// directories and symbolic links (no devices, FIFOs, sockets or hard links), a link that
// does not stay inside TOP (judged by link_stays_inside on the tree unpacked so far), more
// than the limits allow, an unreadable or truncated archive. setuid, setgid and sticky bits
// and the group's and others' write permission are dropped; owners are not restored. On
// refusal DEST may hold a partial tree; the caller removes it.
[[nodiscard]] Result<std::string> unpack_archive(const std::string& archive, const std::string& dest,
                                                 const UnpackLimits& limits);

// The cap on unpacked bytes for an archive of `archive_bytes`.
std::uint64_t unpack_limit_for(std::uint64_t archive_bytes);
// The limits for an archive of `archive_bytes`.
UnpackLimits unpack_limits_for(std::uint64_t archive_bytes);

// Whether a link in FOLDER (its components below the top folder, open as `top`) whose text
// is TARGET ends inside the top folder, resolved in the tree as it is now: links on the way
// are followed (40 at most), and a ".." after a name that is not a folder there yet counts
// as leaving (a later entry could make that name a link). An absolute or empty target
// leaves.
bool link_stays_inside(int top, std::span<const std::string> folder, std::string_view target);

}  // namespace pastelo
