#pragma once

#include "app/console.h"
#include "system/console_window.h"

// Whether the run ends by asking for Enter and waiting for it: only in a
// console window made for it alone, as Windows makes one for a program
// double-clicked in Explorer, which would otherwise close the moment the run
// ends, taking the listing and any message with it. From a command prompt
// (which shares its window), a pipe or a file, never.
[[nodiscard]] bool asksForEnterBeforeClosing(const ConsoleWindow& window);

// The line that asks for it, on out.
void askForEnter(Console& console);

// Asks for Enter and waits for it as it goes out of scope, at the very end of
// the run, when the window the program started in is one to keep open.
class EnterBeforeClosing {
public:
    explicit EnterBeforeClosing(Console& console)
        : console_(console), asks_(asksForEnterBeforeClosing(consoleWindow()))
    {
    }
    ~EnterBeforeClosing();
    EnterBeforeClosing(const EnterBeforeClosing&) = delete;
    EnterBeforeClosing& operator=(const EnterBeforeClosing&) = delete;

private:
    Console& console_;
    bool asks_;
};
