#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "system/served_files.h"

// Validators of the files read, by name, each with the identity of the file
// it came from: a poll of an unchanged scene reads none of it. A file
// changed again within its timestamps' granularity keeps its times, so an
// entry is trusted only when it was read well after the file's last change.
constexpr std::int64_t kSettledNs = 2000000000;

class ValidatorCache {
public:
    // The validator stored for the file when its identity is unchanged and
    // the entry is trusted; empty otherwise.
    std::string lookup(const std::string& name, const FileIdentity& identity) const;

    // Keeps the validator of what was read, from a reading that began at
    // readAtNs (nanoseconds since 1970, the files' clock).
    void store(const std::string& name, const FileIdentity& identity, const std::string& tag,
               std::int64_t readAtNs);

private:
    struct Entry {
        FileIdentity identity;
        std::string tag;
        bool settled = false;
    };
    std::map<std::string, Entry> entries_;
};
