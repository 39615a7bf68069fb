#include "system/standard_streams.h"

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>

void prepareStandardStreams()
{
    // Text mode would write CR CR LF for every CR LF the program writes, and
    // take CR away from what it reads.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        const int fd = _fileno(stream);
        if (fd >= 0) {
            _setmode(fd, _O_BINARY);
        }
    }
}
