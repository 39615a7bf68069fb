#include "view/connection_roster.h"

#include <algorithm>

std::size_t connectionCap(std::size_t descriptorLimit)
{
    const std::size_t free =
        descriptorLimit > kDescriptorsKept ? (descriptorLimit - kDescriptorsKept) / 2 : 0;
    return std::max(kFewestConnections, std::min(kMostConnections, free));
}

std::optional<ConnectionRoster::Id> ConnectionRoster::toCloseForNew() const
{
    if (all_.size() < cap_ || all_.empty()) {
        return std::nullopt;
    }
    return idle_.empty() ? all_.front() : idle_.front();
}

ConnectionRoster::Id ConnectionRoster::add()
{
    const Id id = next_++;
    Entry entry;
    entry.inAll = all_.insert(all_.end(), id);
    entry.inIdle = idle_.insert(idle_.end(), id);
    entries_.emplace(id, entry);
    return id;
}

void ConnectionRoster::busy(Id id)
{
    const auto found = entries_.find(id);
    if (found != entries_.end() && found->second.idle) {
        idle_.erase(found->second.inIdle);
        found->second.idle = false;
    }
}

void ConnectionRoster::idle(Id id)
{
    const auto found = entries_.find(id);
    if (found != entries_.end() && !found->second.idle) {
        found->second.inIdle = idle_.insert(idle_.end(), id);
        found->second.idle = true;
    }
}

void ConnectionRoster::remove(Id id)
{
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return;
    }
    all_.erase(found->second.inAll);
    if (found->second.idle) {
        idle_.erase(found->second.inIdle);
    }
    entries_.erase(found);
}
