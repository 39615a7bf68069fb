#include "system/end_requests.h"

#include <csignal>

#include <signal.h>

std::vector<int> endSignals()
{
    std::vector<int> signals = {SIGINT, SIGTERM};
    struct sigaction inherited {};
    if (sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
        signals.push_back(SIGHUP);
    }
    return signals;
}

void whenConsoleCloses(const std::function<void()>& /*ended*/) {}
