#include "view/encodings.h"

#include <cstdint>

namespace {

// Every group of bits, most significant first, as one letter of alphabet.
std::string grouped(const unsigned char* bytes, std::size_t length, unsigned bits,
                    const char* alphabet)
{
    std::string text;
    text.reserve((length * 8 + bits - 1) / bits);
    std::uint32_t pending = 0;
    unsigned held = 0;
    const std::uint32_t mask = (1U << bits) - 1;
    for (std::size_t i = 0; i < length; ++i) {
        pending = (pending << 8) | bytes[i];
        held += 8;
        while (held >= bits) {
            held -= bits;
            text += alphabet[(pending >> held) & mask];
        }
    }
    if (held > 0) {
        text += alphabet[(pending << (bits - held)) & mask];
    }
    return text;
}

}  // namespace

std::string base32Lower(const unsigned char* bytes, std::size_t length)
{
    return grouped(bytes, length, 5, "abcdefghijklmnopqrstuvwxyz234567");
}

std::string base64Url(const unsigned char* bytes, std::size_t length)
{
    return grouped(bytes, length, 6,
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}
