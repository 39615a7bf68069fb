#include "system/console_window.h"

// A terminal outlives the programs run in it: never a window to keep open.
ConsoleWindow consoleWindow()
{
    return ConsoleWindow{};
}

void waitForEnter() {}
