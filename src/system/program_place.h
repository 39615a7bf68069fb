#pragma once

#include <string>

// The directory that holds the running program's own file, every link
// resolved, as the system knows it (not as the command line or the
// environment say, which whoever starts the program chooses); UTF-8 on
// Windows. Empty when the system does not tell.
std::string programDirectory();
