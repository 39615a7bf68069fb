#include "system/broken_pipe.h"

#include <cstdlib>

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails.
ReaderGone catchReaderGone()
{
    return ReaderGone::failsWrite;
}

void endAsReaderGone()
{
    std::_Exit(1);
}
