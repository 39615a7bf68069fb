#include "system/listening.h"

#include <cerrno>

#include <sys/socket.h>

int prepareListening(std::uintptr_t socket)
{
    const int on = 1;
    return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
               ? 0
               : errno;
}

bool portHeldByAnother(int error)
{
    return error == EADDRINUSE;
}
