#pragma once

#include <cstddef>
#include <memory>
#include <string>

class RequestHandler;

// Where the server listens, or why it could not.
struct Listening {
    bool bound = false;
    unsigned port = 0;
    bool ipv6 = false;   // on [::1] too
    bool inUse = false;  // every port tried is another program's
    std::string reason;  // otherwise, the system's reason
};

// The HTTP server on the loopback: 127.0.0.1 and [::1], the two addresses a
// browser tries for a name under localhost (::1 first), so that no other
// user can hold the port on one of them and receive the page's requests.
class HttpServer {
public:
    // Takes the signals that end the program from here on (endSignals).
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on the first port of first .. first + tries - 1 that is free
    // on both addresses; first 0: a port the system gives, the same on
    // both. Without an IPv6 loopback on the system, 127.0.0.1 alone.
    Listening listen(unsigned first, unsigned tries);

    // Serves every connection through handler, at most connectionCap at
    // once, until the user or the system asks the program to end.
    void serve(RequestHandler& handler, std::size_t connectionCap);

private:
    struct State;
    std::unique_ptr<State> state_;
};
