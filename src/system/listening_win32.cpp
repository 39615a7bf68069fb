#include "system/listening.h"

#include <cerrno>

#include <winsock2.h>

int prepareListening(std::uintptr_t socket)
{
    const BOOL on = TRUE;
    return setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0
               ? 0
               : EACCES;
}

bool portHeldByAnother(int error)
{
    return error == WSAEADDRINUSE || error == WSAEACCES;
}
