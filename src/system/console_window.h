#pragma once

// The console window a program runs in, as Windows has them: a window that
// closes the moment the last program attached to it ends.
struct ConsoleWindow {
    // The programs attached to it, this one included; 0 without one.
    unsigned long programs = 0;
    // Whether standard input and standard output are that window itself,
    // rather than a pipe or a file.
    bool input = false;
    bool output = false;
};

// This program's console window. A POSIX terminal stays open once a program
// has ended, so there it is never one to keep open: no window.
ConsoleWindow consoleWindow();

// Waits until Enter is pressed in the console window, anything typed before
// this call left aside; returns at once when the window cannot be read.
void waitForEnter();
