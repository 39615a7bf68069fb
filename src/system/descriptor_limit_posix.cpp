#include "system/descriptor_limit.h"

#include <sys/resource.h>

std::size_t descriptorLimit()
{
    constexpr std::size_t kUnbounded = 1U << 20;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kUnbounded) {
        return kUnbounded;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}
