#include "system/standard_streams.h"

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>

ClosedStreams prepareStandardStreams()
{
    ClosedStreams closed;
    bool* flags[] = {&closed.in, &closed.out, &closed.err};
    int at = 0;
    // Text mode would write CR CR LF for every CR LF the program writes, and
    // take CR away from what it reads.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        const int fd = _fileno(stream);
        if (fd >= 0) {
            _setmode(fd, _O_BINARY);
        } else {
            *flags[at] = true;  // no handle: the stream's writes go nowhere
        }
        ++at;
    }
    return closed;
}
