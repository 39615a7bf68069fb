#include "solar/text_output.h"

#include <cerrno>

RealText realText(double value)
{
    RealText result{};
    if (value == 0.0) {
        // printf would write -0.000000 for a negative zero.
        std::snprintf(result.text, sizeof result.text, "%f", 0.0);
    } else {
        std::snprintf(result.text, sizeof result.text, "%f", value);
    }
    return result;
}

namespace {

int lastError()
{
    return errno != 0 ? errno : EIO;
}

}  // namespace

int closeWrittenFile(std::FILE* file)
{
    int error = std::ferror(file) != 0 ? lastError() : 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = lastError();
    }
    return error;
}
