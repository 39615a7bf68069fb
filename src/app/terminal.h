#pragma once

// Whether the descriptor is a terminal whose character set, as the user's
// locale says (LC_CTYPE only), is UTF-8. The process stays in the C locale:
// numbers are read and written with a full stop whatever the user's locale.
bool isUtf8Terminal(int fd);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens can take the place of a standard stream.
void openMissingStandardDescriptors();
