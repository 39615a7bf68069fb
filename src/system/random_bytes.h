#pragma once

#include <cstddef>

// Fills buffer with bytes from the system's random source, the one meant for
// keys, waiting if the system has not gathered enough yet. Returns 0, or the
// system's reason as an errno value.
int randomBytes(unsigned char* buffer, std::size_t length);
