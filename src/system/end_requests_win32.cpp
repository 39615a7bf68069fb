#include "system/end_requests.h"

#include <csignal>

#include <windows.h>

namespace {

std::function<void()>& closing()
{
    static std::function<void()> ended;
    return ended;
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;  // Ctrl-C and Ctrl-Break: the C runtime's signals
    }
    if (closing()) {
        closing()();
    }
    // Returning would end the process here and now; the program's own end
    // ends this thread with it.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

std::vector<int> endSignals()
{
    return {SIGINT, SIGTERM, SIGBREAK};
}

void whenConsoleCloses(const std::function<void()>& ended)
{
    closing() = ended;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
