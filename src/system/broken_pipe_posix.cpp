#include "system/broken_pipe.h"

#include <csignal>
#include <cstdlib>

#include <signal.h>

ReaderGone catchReaderGone()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction inherited {};
    sigaction(SIGPIPE, &ignore, &inherited);
    return inherited.sa_handler == SIG_IGN ? ReaderGone::failsWrite : ReaderGone::endsProgram;
}

void endAsReaderGone()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    std::raise(SIGPIPE);
    // Never reached with SIGPIPE at its default and unblocked; the function
    // must not return all the same.
    // cppcheck-suppress unreachableCode
    std::_Exit(1);
}
