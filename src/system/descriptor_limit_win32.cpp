#include "system/descriptor_limit.h"

// Windows bounds a process's handles only by its memory.
std::size_t descriptorLimit()
{
    return 1U << 20;
}
