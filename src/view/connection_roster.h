#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>

// How many connections may be open at once: each may need a second
// descriptor for the file it is sent, and the process keeps some for
// itself, so fewer when the process may open few files.
constexpr std::size_t kMostConnections = 256;
constexpr std::size_t kFewestConnections = 4;
constexpr std::size_t kDescriptorsKept = 32;
std::size_t connectionCap(std::size_t descriptorLimit);

// The open connections of both listeners, each idle (waiting for a request)
// or busy (from a request to the end of its answer), in the order they were
// last idle: room for a new one is made by closing the one idle the longest
// or, with none idle, the oldest, so that idle connections never keep the
// page's own requests out.
class ConnectionRoster {
public:
    using Id = std::uint64_t;

    explicit ConnectionRoster(std::size_t cap) : cap_(cap) {}

    // The connection to close before one more can be added; none while
    // there is room.
    std::optional<Id> toCloseForNew() const;

    // A new connection, idle until its first request.
    Id add();
    void busy(Id id);
    void idle(Id id);
    void remove(Id id);

    std::size_t size() const { return all_.size(); }

private:
    struct Entry {
        std::list<Id>::iterator inAll;
        std::list<Id>::iterator inIdle;
        bool idle = true;
    };
    std::size_t cap_;
    Id next_ = 1;
    std::list<Id> all_;   // oldest first
    std::list<Id> idle_;  // idle the longest first
    std::map<Id, Entry> entries_;
};
