#pragma once
// Which running program was started from a folder: an installation or a staged copy must not
// go while a program runs from it. Only the programs this user may look at are seen, which
// are the ones that could be using a folder of theirs.
#include <sys/types.h>

#include <optional>
#include <string>

namespace pastelo {

enum class CountingSelf { yes, no };

// A process whose executable lies inside `folder`. With CountingSelf::yes this process counts
// too: after a swap it still runs from the folder that now holds the previous version.
// Linux only; elsewhere none is ever seen.
std::optional<pid_t> program_running_from(const std::string& folder, CountingSelf self);

}  // namespace pastelo
