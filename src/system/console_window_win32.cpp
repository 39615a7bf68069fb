#include "system/console_window.h"

#include <cwchar>

#include <windows.h>

namespace {

bool isConsole(DWORD standardHandle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

ConsoleWindow consoleWindow()
{
    ConsoleWindow window;
    // With room for one, the count comes back all the same.
    DWORD first = 0;
    window.programs = GetConsoleProcessList(&first, 1);
    window.input = isConsole(STD_INPUT_HANDLE);
    window.output = isConsole(STD_OUTPUT_HANDLE);
    return window;
}

void waitForEnter()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Answers typed ahead of the dialogue's end must not close the window
    // before it has been read.
    FlushConsoleInputBuffer(input);
    wchar_t typed[64];
    DWORD read = 0;
    while (ReadConsoleW(input, typed, 64, &read, nullptr) != 0 && read > 0) {
        if (std::wmemchr(typed, L'\r', read) != nullptr ||
            std::wmemchr(typed, L'\n', read) != nullptr) {
            return;
        }
    }
}
