#pragma once

#include <string>

namespace testing_support {

// The system's reason for a directory where a file should be.
inline bool isDirectoryReason(const std::string& reason)
{
    return reason == "Is a directory";
}

// What the program prints, as the tests compare it: exactly.
inline std::string asPrinted(const std::string& text)
{
    return text;
}

}  // namespace testing_support
