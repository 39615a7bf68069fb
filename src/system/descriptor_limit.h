#pragma once

#include <cstddef>

// How many descriptors this process may hold open at once, sockets and
// files together; a large number where the system sets no such bound.
std::size_t descriptorLimit();
