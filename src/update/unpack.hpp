#pragma once
// Unpacking the Linux update image: a compressed tar archive holding one directory.
#include <cstdint>
#include <string>

#include "support/result.hpp"

namespace pastelo {

// The unpacked size is capped at this multiple of the archive's size, and never below
// UNPACK_FLOOR_BYTES: a real image compresses about 3:1, a bomb by millions.
inline constexpr std::uint64_t UNPACK_SIZE_FACTOR = 20;
inline constexpr std::uint64_t UNPACK_FLOOR_BYTES = 64ull << 20;

// Unpacks ARCHIVE into DEST (an existing, empty directory) with libarchive, and returns
// DEST/TOP, TOP being the archive's one top directory. Refused with a text that says why:
// an absolute name, a ".." component, a second top-level entry, anything but regular files,
// directories and symbolic links that stay inside TOP (no devices, FIFOs, sockets or hard
// links), more than `max_bytes` in all, an unreadable or truncated archive. setuid/setgid
// bits are dropped; owners are not restored. On refusal DEST may hold a partial tree; the
// caller removes it.
[[nodiscard]] Result<std::string> unpack_archive(const std::string& archive, const std::string& dest,
                                                 std::uint64_t max_bytes);

// The cap for an archive of `archive_bytes`.
std::uint64_t unpack_limit_for(std::uint64_t archive_bytes);

}  // namespace pastelo
