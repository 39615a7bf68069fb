#pragma once

// Runs operation, which answers 0 or an error, again while it fails for a
// reason that passes (transient says which), pausing a little longer each
// time, for a bit more than a second in all; then its last answer stands.
template <typename Operation, typename Transient, typename Pause>
int retryTransient(Operation operation, Transient transient, Pause pause)
{
    constexpr int kPauseMilliseconds[] = {1, 10, 20, 40, 80, 160, 320, 640};
    int error = operation();
    for (const int milliseconds : kPauseMilliseconds) {
        if (error == 0 || !transient(error)) {
            break;
        }
        pause(milliseconds);
        error = operation();
    }
    return error;
}
