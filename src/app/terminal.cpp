#include "app/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

bool isUtf8Terminal(int fd)
{
    if (isatty(fd) == 0) {
        return false;
    }
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

void openMissingStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is this one, as those below are open.
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}
