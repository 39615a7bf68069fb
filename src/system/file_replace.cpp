#include "system/file_replace.h"

#include <cstdio>
#include <cstring>

#include "system/replace_steps.h"

namespace replace_steps {

namespace {

// CRC-32 as Ethernet and zip compute it (reflected, polynomial 0xEDB88320),
// a byte at a time from a table.
struct CrcTable {
    std::uint32_t entry[256];
};

constexpr CrcTable makeCrcTable()
{
    CrcTable table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1U) != 0 ? (value >> 1) ^ 0xEDB88320U : value >> 1;
        }
        table.entry[i] = value;
    }
    return table;
}

constexpr CrcTable kCrcTable = makeCrcTable();

// The names in the private directory besides the files' own.
const char kLockName[] = "lock";                 // locked by every run
const char kActiveName[] = "active";             // a run holding the lock is at work
const char kUnlockedName[] = "active-unlocked";  // a run without locks is at work
const char kCommitName[] = "commit";

constexpr int kLockPauseMilliseconds = 25;

struct Run {
    const System& system;
    const Replacement* files;
    std::size_t count;
    char privateName[kMaxNameLength + 1];
};

bool failed(SystemError error)
{
    return error.kind != ErrorKind::none;
}

SystemError programError(ErrorKind kind)
{
    return SystemError{kind, 0};
}

// A name the private directory may hold, and the file system too.
bool plainName(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameLength || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '/' || c == '\\') {
            return false;
        }
    }
    return std::strcmp(name, kLockName) != 0 && std::strcmp(name, kActiveName) != 0 &&
           std::strcmp(name, kUnlockedName) != 0 && std::strcmp(name, kCommitName) != 0;
}

void setSubject(ReplaceResult& r, const Run& run, Subject subject, const char* name)
{
    r.subject = subject;
    switch (subject) {
        case Subject::privateFile:
            std::snprintf(r.name, sizeof r.name, "%s%c%s", run.privateName, separator(), name);
            break;
        case Subject::privateDirectory:
            std::snprintf(r.name, sizeof r.name, "%s", run.privateName);
            break;
        case Subject::file:
            std::snprintf(r.name, sizeof r.name, "%s", name);
            break;
        case Subject::nothing:
        case Subject::directory:
            r.name[0] = '\0';
            break;
    }
}

ReplaceResult failure(const Run& run, ReplaceOutcome outcome, Subject subject, const char* name,
                      Action action, SystemError error)
{
    ReplaceResult r;
    r.outcome = outcome;
    r.problem = Problem::failed;
    setSubject(r, run, subject, name);
    r.action = action;
    r.error = error;
    return r;
}

// What stands at a name is not the user's own to act on.
ReplaceResult foreign(const Run& run, Subject subject, const char* name, const Found& found)
{
    ReplaceResult r;
    r.outcome = ReplaceOutcome::unchanged;
    r.problem = Problem::foreign;
    setSubject(r, run, subject, name);
    r.found = found.kind;
    r.links = found.links;
    r.othersMayWrite = found.othersMayWrite;
    std::snprintf(r.owner, sizeof r.owner, "%s", found.ours ? "" : found.owner);
    return r;
}

// The lock (action lock) or a marker (action create: ours cannot be made
// while it stands) kept the run out.
ReplaceResult busy(const Run& run, const char* name, Action action)
{
    ReplaceResult r;
    r.outcome = ReplaceOutcome::unchanged;
    r.problem = Problem::busy;
    setSubject(r, run, Subject::privateFile, name);
    r.action = action;
    return r;
}

// The private directory, and what it holds, are trusted only as the user's
// own that nobody else may change: a file with a second name elsewhere could
// be another's way in.
bool trustedDirectory(const Found& found)
{
    return found.kind == FoundKind::directory && found.ours && !found.othersMayWrite;
}

bool trustedFile(const Found& found)
{
    return found.kind == FoundKind::file && found.ours && found.links == 1;
}

// The commit record: what it installs, each file's name, size and CRC-32,
// with the CRC-32 of all that, so that a torn record reads as none.
struct RecordEntry {
    char name[kMaxNameLength + 1];
    std::uint64_t size;
    std::uint32_t crc;
};

struct Record {
    std::size_t count;
    RecordEntry entries[kMaxGroupFiles];
};

const char kRecordHeader[] = "sunpath commit 1\n";
constexpr std::size_t kRecordCapacity =
    sizeof kRecordHeader + kMaxGroupFiles * (kMaxNameLength + 32) + 16;

struct RecordText {
    char bytes[kRecordCapacity];
    std::size_t size;
};

void append(RecordText& text, const char* bytes, std::size_t size)
{
    std::memcpy(text.bytes + text.size, bytes, size);
    text.size += size;
}

void appendDecimal(RecordText& text, std::uint64_t value)
{
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    append(text, digits + at, sizeof digits - at);
}

void appendHex(RecordText& text, std::uint32_t value)
{
    char digits[8];
    for (int i = 7; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xFU];
        value >>= 4;
    }
    append(text, digits, sizeof digits);
}

RecordText recordOf(const Replacement* files, std::size_t count)
{
    RecordText text{};
    append(text, kRecordHeader, sizeof kRecordHeader - 1);
    for (std::size_t i = 0; i < count; ++i) {
        appendDecimal(text, files[i].size);
        append(text, " ", 1);
        appendHex(text, crc32(files[i].bytes, files[i].size));
        append(text, " ", 1);
        append(text, files[i].name, std::strlen(files[i].name));
        append(text, "\n", 1);
    }
    appendHex(text, crc32(text.bytes, text.size));
    append(text, "\n", 1);
    return text;
}

// Reads a number at at, in the given base, up to the stop byte.
bool readNumber(const char*& at, const char* end, unsigned base, char stop, std::uint64_t& value)
{
    value = 0;
    const char* start = at;
    for (; at < end && *at != stop; ++at) {
        unsigned digit = 0;
        if (*at >= '0' && *at <= '9') {
            digit = static_cast<unsigned>(*at - '0');
        } else if (base == 16 && *at >= 'a' && *at <= 'f') {
            digit = static_cast<unsigned>(*at - 'a' + 10);
        } else {
            return false;
        }
        if (value > (UINT64_MAX - digit) / base) {
            return false;
        }
        value = value * base + digit;
    }
    if (at == end || at == start || at - start > 20) {
        return false;
    }
    ++at;
    return true;
}

// A record, or none when it is torn or not one at all.
bool parseRecord(const char* bytes, std::size_t size, Record& record)
{
    record.count = 0;
    const std::size_t header = sizeof kRecordHeader - 1;
    // The record's own CRC-32: the last line, 8 hex digits.
    if (size < header + 9 || bytes[size - 1] != '\n' ||
        std::memcmp(bytes, kRecordHeader, header) != 0) {
        return false;
    }
    const std::size_t body = size - 9;
    const char* last = bytes + body;
    std::uint64_t crc = 0;
    if (bytes[body - 1] != '\n' || !readNumber(last, bytes + size, 16, '\n', crc) ||
        last != bytes + size || crc != crc32(bytes, body)) {
        return false;
    }
    const char* at = bytes + header;
    const char* end = bytes + body;
    while (at < end) {
        if (record.count == kMaxGroupFiles) {
            return false;
        }
        RecordEntry& entry = record.entries[record.count];
        std::uint64_t entryCrc = 0;
        if (!readNumber(at, end, 10, ' ', entry.size) || !readNumber(at, end, 16, ' ', entryCrc) ||
            entryCrc > 0xFFFFFFFFU) {
            return false;
        }
        entry.crc = static_cast<std::uint32_t>(entryCrc);
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const auto length = static_cast<std::size_t>(lineEnd != nullptr ? lineEnd - at : 0);
        if (lineEnd == nullptr || length > kMaxNameLength) {
            return false;
        }
        std::memcpy(entry.name, at, length);
        entry.name[length] = '\0';
        if (!plainName(entry.name)) {
            return false;
        }
        at = lineEnd + 1;
        ++record.count;
    }
    return record.count > 0;
}

// Whether the regular file at name holds what the record says; false with
// r set when it cannot be read.
bool holds(const Run& run, Place place, const char* name, const RecordEntry& entry, bool& match,
           ReplaceResult& r)
{
    Summary summary;
    const SystemError error = run.system.summarize(run.system.context, place, name, summary);
    match = !failed(error) && summary.size == entry.size && summary.crc == entry.crc;
    if (failed(error) && error.kind != ErrorKind::absent) {
        r = failure(run, ReplaceOutcome::unchanged,
                    place == Place::hidden ? Subject::privateFile : Subject::file, name,
                    Action::read, error);
        r.repairing = true;
        return false;
    }
    return true;
}

// Whether name in the private directory is absent, or a file of the user's
// own with one name; false with r set otherwise.
bool trustedEntry(const Run& run, const char* name, bool& present, ReplaceResult& r)
{
    Found found;
    if (const SystemError error = run.system.look(run.system.context, Place::hidden, name, found);
        failed(error)) {
        r = failure(run, ReplaceOutcome::unchanged, Subject::privateFile, name, Action::open,
                    error);
        return false;
    }
    present = found.present;
    if (found.present && !trustedFile(found)) {
        r = foreign(run, Subject::privateFile, name, found);
        return false;
    }
    return true;
}

ReplaceResult repairFailure(const Run& run, Subject subject, const char* name, Action action,
                            SystemError error)
{
    ReplaceResult r = failure(run, ReplaceOutcome::unchanged, subject, name, action, error);
    r.repairing = true;
    return r;
}

// Carries a whole commit through: each file whose copy matches the record
// is renamed over its name, and each must then hold the record's bytes. A
// file that holds neither voids the commit (it was changed since, by hand
// or by a disk that lost what it had synced): nothing of it is installed.
bool carryThrough(const Run& run, const Record& record, ReplaceResult& r)
{
    for (std::size_t i = 0; i < record.count; ++i) {
        bool present = false;
        if (!trustedEntry(run, record.entries[i].name, present, r)) {
            return false;
        }
    }
    bool copied[kMaxGroupFiles] = {};  // the copy holds the record's bytes
    for (std::size_t i = 0; i < record.count; ++i) {
        const RecordEntry& entry = record.entries[i];
        bool inPlace = false;
        if (!holds(run, Place::hidden, entry.name, entry, copied[i], r) ||
            (!copied[i] && !holds(run, Place::working, entry.name, entry, inPlace, r))) {
            return false;
        }
        if (!copied[i] && !inPlace) {
            return true;  // void
        }
    }
    for (std::size_t i = 0; i < record.count; ++i) {
        if (!copied[i]) {
            continue;
        }
        const char* name = record.entries[i].name;
        if (const SystemError error = run.system.install(run.system.context, name); failed(error)) {
            r = repairFailure(run, Subject::file, name, Action::replace, error);
            return false;
        }
    }
    if (const SystemError error = run.system.sync(run.system.context, Place::working);
        failed(error)) {
        r = repairFailure(run, Subject::directory, "", Action::sync, error);
        return false;
    }
    if (const SystemError error = run.system.sync(run.system.context, Place::hidden);
        failed(error)) {
        r = repairFailure(run, Subject::privateDirectory, "", Action::sync, error);
        return false;
    }
    return true;
}

// Sets in order what an interrupted run left: a whole commit is carried
// through, then the commit and every copy are removed, the removals synced
// before anything is written again.
bool repair(const Run& run, ReplaceResult& r)
{
    bool left = false;
    for (std::size_t i = 0; i < run.count; ++i) {
        bool present = false;
        if (!trustedEntry(run, run.files[i].name, present, r)) {
            return false;
        }
        left = left || present;
    }
    bool committed = false;
    if (!trustedEntry(run, kCommitName, committed, r)) {
        return false;
    }
    Record record{};
    if (committed) {
        char bytes[kRecordCapacity];
        std::size_t size = 0;
        if (const SystemError error =
                run.system.read(run.system.context, kCommitName, bytes, sizeof bytes, size);
            failed(error)) {
            r = repairFailure(run, Subject::privateFile, kCommitName, Action::read, error);
            return false;
        }
        if (!parseRecord(bytes, size, record)) {
            record.count = 0;  // torn: as if never made
        } else if (!carryThrough(run, record, r)) {
            return false;
        }
    }
    if (!committed && !left) {
        return true;
    }
    const auto removed = [&run, &r](const char* name) {
        if (const SystemError error = run.system.remove(run.system.context, name); failed(error)) {
            r = repairFailure(run, Subject::privateFile, name, Action::remove, error);
            return false;
        }
        return true;
    };
    if (!removed(kCommitName)) {
        return false;
    }
    for (std::size_t i = 0; i < record.count; ++i) {
        if (!removed(record.entries[i].name)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < run.count; ++i) {
        if (!removed(run.files[i].name)) {
            return false;
        }
    }
    if (const SystemError error = run.system.sync(run.system.context, Place::hidden);
        failed(error)) {
        r = repairFailure(run, Subject::privateDirectory, "", Action::sync, error);
        return false;
    }
    return true;
}

// Removes this run's copies (the first count): they were never committed,
// and whatever stays the next run removes.
void discard(const Run& run, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        (void)run.system.remove(run.system.context, run.files[i].name);
    }
}

// Takes the commit back while nothing of it is installed. False when it
// stays: the next run installs it.
bool withdraw(const Run& run)
{
    if (failed(run.system.remove(run.system.context, kCommitName))) {
        return false;
    }
    (void)run.system.sync(run.system.context, Place::hidden);
    discard(run, run.count);
    return true;
}

// Renames each copy over its name, the commit recorded and durable.
ReplaceResult install(const Run& run)
{
    for (std::size_t i = 0; i < run.count; ++i) {
        const char* name = run.files[i].name;
        const SystemError error = run.system.install(run.system.context, name);
        if (!failed(error)) {
            continue;
        }
        if (i == 0 && withdraw(run)) {
            return failure(run, ReplaceOutcome::unchanged, Subject::file, name, Action::replace,
                           error);
        }
        ReplaceResult r =
            failure(run, ReplaceOutcome::pending, Subject::file, name, Action::replace, error);
        for (std::size_t j = 0; j < i; ++j) {
            r.installed[j] = true;
        }
        return r;
    }
    // Every rename on the disk, in both directories, before the commit goes.
    if (const SystemError error = run.system.sync(run.system.context, Place::working);
        failed(error)) {
        return failure(run, ReplaceOutcome::replaced, Subject::directory, "", Action::sync, error);
    }
    if (const SystemError error = run.system.sync(run.system.context, Place::hidden);
        failed(error)) {
        return failure(run, ReplaceOutcome::replaced, Subject::privateDirectory, "", Action::sync,
                       error);
    }
    // Not synced: a commit a power cut brings back finds its files in
    // place, and the next run removes it.
    if (const SystemError error = run.system.remove(run.system.context, kCommitName);
        failed(error)) {
        return failure(run, ReplaceOutcome::replaced, Subject::privateFile, kCommitName,
                       Action::remove, error);
    }
    return ReplaceResult{};
}

ReplaceResult replaceUnderLock(const Run& run)
{
    ReplaceResult r;
    if (!repair(run, r)) {
        return r;
    }
    Found targets[kMaxGroupFiles];
    for (std::size_t i = 0; i < run.count; ++i) {
        const char* name = run.files[i].name;
        if (const SystemError error = run.system.replaceable(run.system.context, name, targets[i]);
            failed(error)) {
            if (targets[i].present && !targets[i].ours) {
                r = foreign(run, Subject::file, name, targets[i]);
                r.error = error;
                return r;
            }
            return failure(run, ReplaceOutcome::unchanged, Subject::file, name, Action::write,
                           error);
        }
    }
    for (std::size_t i = 0; i < run.count; ++i) {
        const Replacement& file = run.files[i];
        const Found* keep = trustedFile(targets[i]) ? &targets[i] : nullptr;
        if (const SystemError error =
                run.system.write(run.system.context, file.name, keep, file.bytes, file.size);
            failed(error)) {
            discard(run, i + 1);
            return failure(run, ReplaceOutcome::unchanged, Subject::file, file.name, Action::write,
                           error);
        }
    }
    // Every copy whole on the disk, under its name, before the commit.
    if (const SystemError error = run.system.sync(run.system.context, Place::hidden);
        failed(error)) {
        discard(run, run.count);
        return failure(run, ReplaceOutcome::unchanged, Subject::privateDirectory, "", Action::sync,
                       error);
    }
    const RecordText record = recordOf(run.files, run.count);
    if (const SystemError error =
            run.system.write(run.system.context, kCommitName, nullptr, record.bytes, record.size);
        failed(error)) {
        (void)run.system.remove(run.system.context, kCommitName);
        discard(run, run.count);
        return failure(run, ReplaceOutcome::unchanged, Subject::privateFile, kCommitName,
                       Action::write, error);
    }
    // The commit on the disk before any file is replaced.
    if (const SystemError error = run.system.sync(run.system.context, Place::hidden);
        failed(error)) {
        return failure(run, withdraw(run) ? ReplaceOutcome::unchanged : ReplaceOutcome::pending,
                       Subject::privateDirectory, "", Action::sync, error);
    }
    return install(run);
}

enum class Attempt { taken, busy, failed };

// One attempt at the lock; whatever is not taken is let go. A run whose
// lock works marks that it is at work and gives way to a run without locks;
// a run without locks makes its own marker only if absent and gives way to
// a marked run. Each makes its marker before it looks for the other's, so
// two runs can both give way but never both go on. A run holding the lock
// finds only a dead run's "active": it makes it its own.
Attempt tryLock(const Run& run, bool& withLocks, ReplaceResult& r)
{
    void* context = run.system.context;
    SystemError error = run.system.lock(context);
    if (error.kind == ErrorKind::busy) {
        r = busy(run, kLockName, Action::lock);
        return Attempt::busy;
    }
    if (failed(error) && error.kind != ErrorKind::noLocks) {
        r = failure(run, ReplaceOutcome::unchanged, Subject::privateFile, kLockName, Action::lock,
                    error);
        return Attempt::failed;
    }
    withLocks = !failed(error);
    const char* mine = withLocks ? kActiveName : kUnlockedName;
    const char* theirs = withLocks ? kUnlockedName : kActiveName;
    const auto letGo = [&run, context, withLocks, mine] {
        (void)run.system.remove(context, mine);
        if (withLocks) {
            run.system.unlock(context);
        }
    };
    Found marker;
    error = run.system.mark(context, mine, !withLocks, marker);
    if (error.kind == ErrorKind::exists) {
        r = busy(run, mine, Action::create);
        return Attempt::busy;
    }
    if (failed(error) || !trustedFile(marker)) {
        if (withLocks) {
            run.system.unlock(context);
        }
        r = marker.present && !trustedFile(marker)
                ? foreign(run, Subject::privateFile, mine, marker)
                : failure(run, ReplaceOutcome::unchanged, Subject::privateFile, mine,
                          Action::create, error);
        return Attempt::failed;
    }
    Found found;
    error = run.system.look(context, Place::hidden, theirs, found);
    if (!failed(error) && !found.present) {
        return Attempt::taken;
    }
    letGo();
    if (failed(error)) {
        r = failure(run, ReplaceOutcome::unchanged, Subject::privateFile, theirs, Action::open,
                    error);
        return Attempt::failed;
    }
    if (!trustedFile(found)) {
        r = foreign(run, Subject::privateFile, theirs, found);
        return Attempt::failed;
    }
    r = busy(run, theirs, Action::create);
    return Attempt::busy;
}

// Takes the lock, waiting at most waitMilliseconds while it is busy. Stop
// signals are held from each attempt on, and stay held once it is taken, so
// that no stop comes between taking the lock and what it guards.
Attempt waitForLock(const Run& run, int waitMilliseconds, bool& withLocks, ReplaceResult& r)
{
    for (int waited = 0;; waited += kLockPauseMilliseconds) {
        run.system.holdStops(run.system.context);
        const Attempt attempt = tryLock(run, withLocks, r);
        if (attempt == Attempt::taken) {
            return attempt;
        }
        run.system.releaseStops(run.system.context);
        if (attempt != Attempt::busy || waited >= waitMilliseconds) {
            return attempt;
        }
        run.system.pause(run.system.context, kLockPauseMilliseconds);
    }
}

ReplaceResult replaceInPrivate(const Run& run, int waitMilliseconds)
{
    void* context = run.system.context;
    Found found;
    bool made = false;
    if (const SystemError error = run.system.openPrivate(context, run.privateName, found, made);
        failed(error)) {
        return failure(run, ReplaceOutcome::unchanged, Subject::privateDirectory, "",
                       found.present ? Action::open : Action::create, error);
    }
    if (!trustedDirectory(found)) {
        return foreign(run, Subject::privateDirectory, "", found);
    }
    // Its entry on the disk before anything in it is relied on.
    if (made) {
        if (const SystemError error = run.system.sync(context, Place::working); failed(error)) {
            return failure(run, ReplaceOutcome::unchanged, Subject::directory, "", Action::sync,
                           error);
        }
    }
    Found lockFile;
    if (const SystemError error = run.system.openLock(context, kLockName, lockFile);
        failed(error)) {
        return failure(run, ReplaceOutcome::unchanged, Subject::privateFile, kLockName,
                       Action::open, error);
    }
    if (!trustedFile(lockFile)) {
        return foreign(run, Subject::privateFile, kLockName, lockFile);
    }
    ReplaceResult r;
    bool withLocks = false;
    if (waitForLock(run, waitMilliseconds, withLocks, r) != Attempt::taken) {
        return r;
    }
    r = replaceUnderLock(run);
    const char* marker = withLocks ? kActiveName : kUnlockedName;
    const SystemError error = run.system.remove(context, marker);
    if (withLocks) {
        run.system.unlock(context);
    }
    // Let go of before the stops are, so that a run stopped by Ctrl-Z holds
    // nothing.
    run.system.close(context);
    run.system.releaseStops(context);
    if (failed(error) && r.problem == Problem::none) {
        const ReplaceOutcome outcome = r.outcome;
        // Action lock: the marker that keeps other runs out stays.
        r = failure(run, outcome, Subject::privateFile, marker, Action::lock, error);
    }
    return r;
}

}  // namespace

std::uint32_t crc32(const char* bytes, std::size_t size, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = kCrcTable.entry[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

ReplaceResult replaceWith(const System& system, const char* group, const Replacement* files,
                          std::size_t count, int waitMilliseconds)
{
    Run run{system, files, count, ""};
    if (count == 0 || count > kMaxGroupFiles) {
        return failure(run, ReplaceOutcome::unchanged, Subject::nothing, "", Action::write,
                       programError(ErrorKind::invalid));
    }
    const int length = std::snprintf(run.privateName, sizeof run.privateName, ".%s", group);
    bool plain = length > 1 && static_cast<std::size_t>(length) < sizeof run.privateName &&
                 plainName(run.privateName);
    for (std::size_t i = 0; i < count; ++i) {
        plain = plain && plainName(files[i].name);
    }
    if (!plain) {
        return failure(run, ReplaceOutcome::unchanged, Subject::file, files[0].name, Action::write,
                       programError(ErrorKind::nameTooLong));
    }
    ReplaceResult r = replaceInPrivate(run, waitMilliseconds);
    system.close(system.context);
    return r;
}

}  // namespace replace_steps

ReplaceResult replaceFileGroup(const char* group, const Replacement* files, std::size_t count,
                               int waitMilliseconds)
{
    return replace_steps::replaceWith(replace_steps::systemSteps(), group, files, count,
                                      waitMilliseconds);
}

ErrorText describeError(SystemError error)
{
    ErrorText text{};
    replace_steps::describe(error, text.text, sizeof text.text);
    return text;
}
