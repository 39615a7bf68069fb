#include "system/random_bytes.h"

#include <cerrno>

#include <windows.h>

#include <bcrypt.h>

int randomBytes(unsigned char* buffer, std::size_t length)
{
    while (length > 0) {
        const ULONG part = length > 0x10000000 ? 0x10000000UL : static_cast<ULONG>(length);
        if (BCryptGenRandom(nullptr, buffer, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            return EIO;
        }
        buffer += part;
        length -= part;
    }
    return 0;
}
