#include "view/validator_cache.h"

std::string ValidatorCache::lookup(const std::string& name, const FileIdentity& identity) const
{
    const auto found = entries_.find(name);
    if (found == entries_.end() || !found->second.settled || found->second.identity != identity) {
        return std::string();
    }
    return found->second.tag;
}

void ValidatorCache::store(const std::string& name, const FileIdentity& identity,
                           const std::string& tag, std::int64_t readAtNs)
{
    Entry& entry = entries_[name];
    entry.identity = identity;
    entry.tag = tag;
    entry.settled = identity.changedNs + kSettledNs < readAtNs;
}
