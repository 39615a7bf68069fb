#pragma once

#include <string>

// The page handed to the browser on Linux: it sends the browser on to the
// address at once, and tells nothing to the page it goes to.
std::string openingPage(const std::string& address);
