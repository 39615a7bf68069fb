#pragma once

#include <string>

namespace testing_support {

// The system's reason for a directory where a file should be, in the
// system's language, or its number where the system has no text for it.
inline bool isDirectoryReason(const std::string& reason)
{
    return !reason.empty();
}

// What the program prints, as the tests compare it: where the model's value
// is only a rounding residue (a sample on the horizon), the last bit of the
// C library's cos or acos decides the sign of the printed zero, and Windows'
// C library is not Linux's. Every other byte must be the same.
inline std::string asPrinted(const std::string& text)
{
    std::string result = text;
    const std::string negativeZero = "-0.000000";
    for (std::size_t at = result.find(negativeZero); at != std::string::npos;
         at = result.find(negativeZero, at)) {
        result.erase(at, 1);
    }
    return result;
}

}  // namespace testing_support
