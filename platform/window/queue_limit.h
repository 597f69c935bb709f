// How many posted messages one thread's queue holds. The window manager
// counts what it has delivered to a process and the process has not yet
// taken; the client counts its own queue. A post that would go beyond the
// limit fails with ERROR_NOT_ENOUGH_QUOTA, as on the platform, and the queue
// takes posts again once its owner has taken some out.
#pragma once

#include <cstddef>

namespace platform::window {

constexpr std::size_t kPostedMessageLimit = 10000;

}  // namespace platform::window
