#include "system/terminal.h"

void utf16Of(const char* text, std::size_t length, char16_t* out)
{
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<unsigned char>(text[i]);
    }
}
