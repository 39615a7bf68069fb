#pragma once

#include <functional>
#include <vector>

// The signals by which the user or the system asks a program to end: the
// terminal closed (unless the program was started to outlive it, as nohup
// does), Ctrl-C, kill; on Windows Ctrl-C and Ctrl-Break. For a handler of
// the caller's own (Boost.Asio's signal_set).
std::vector<int> endSignals();

// Windows' other ends, for which a console program gets no signal: its
// console window closed, the user logging off, the system shutting down.
// Calls ended (on another thread) then holds the system back, for the few
// seconds it grants, while the program ends by itself. Nothing elsewhere.
void whenConsoleCloses(const std::function<void()>& ended);
