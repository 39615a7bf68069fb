#pragma once

#include <string>
#include <vector>

// The program's arguments, without its name, in UTF-8 on Windows as the user
// typed them, whatever the code page (argv would have them in it); as given
// elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);
