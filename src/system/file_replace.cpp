#include "system/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "system/replace_steps.h"

namespace {

namespace steps = replace_steps;

constexpr int kLockPauseMilliseconds = 25;

struct Name {
    char text[kMaxNameLength + 1];
};

// A hidden name beside name: ".name" and a suffix; false when it is too long.
bool beside(const char* name, const char* suffix, Name& result)
{
    const int length = std::snprintf(result.text, sizeof result.text, ".%s%s", name, suffix);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof result.text;
}

// The names that replacing a group of files uses beside them.
struct Group {
    const Replacement* files;
    std::size_t count;
    Name lockFile;  // locked by every run where it exists
    Name heldFile;  // the lock itself where the file system has no locks
    Name commit;    // exists from the moment every new file is whole until all are in place
    Name fresh[kMaxGroupFiles];  // a new file, written whole before it replaces its name
    Name old[kMaxGroupFiles];    // a second name for the file being replaced
    Name none[kMaxGroupFiles];   // says that nothing stood at the name before
};

bool groupOf(const char* name, const Replacement* files, std::size_t count, Group& group)
{
    group.files = files;
    group.count = count;
    bool fits = beside(name, ".lock", group.lockFile) && beside(name, ".locked", group.heldFile) &&
                beside(name, ".commit", group.commit);
    for (std::size_t i = 0; i < count; ++i) {
        fits = fits && beside(files[i].name, ".new", group.fresh[i]) &&
               beside(files[i].name, ".old", group.old[i]) &&
               beside(files[i].name, ".none", group.none[i]);
    }
    return fits;
}

void copyName(char (&to)[kMaxNameLength + 1], const char* from)
{
    std::snprintf(to, sizeof to, "%s", from);
}

ReplaceResult result(ReplaceOutcome outcome, const char* name, int error)
{
    ReplaceResult r;
    r.outcome = outcome;
    copyName(r.name, name);
    r.error = error;
    return r;
}

// Notes a hidden file left for the next run, the first one only.
void leave(ReplaceResult& r, const char* name, int error)
{
    if (r.left[0] == '\0') {
        copyName(r.left, name);
        r.leftError = error;
    }
}

// Refuses the group when a hidden name holds anything but a file this
// user's runs may have made: such a marker is never acted on. Tells whether
// anything at all is left to repair.
bool strayFound(const Group& group, ReplaceResult& r, bool& pending)
{
    pending = false;
    const auto stray = [&r, &pending](const Name& name) {
        steps::Entry entry;
        if (const int error = steps::examine(name.text, entry); error != 0) {
            r = result(ReplaceOutcome::refused, name.text, error);
            return true;
        }
        pending = pending || entry.present;
        if (!entry.present || entry.trusted) {
            return false;
        }
        r = result(ReplaceOutcome::stray, name.text, 0);
        r.stray = entry.kind;
        std::snprintf(r.owner, sizeof r.owner, "%s", entry.owner);
        return true;
    };
    if (stray(group.commit)) {
        return true;
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        if (stray(group.fresh[i]) || stray(group.old[i]) || stray(group.none[i])) {
            return true;
        }
    }
    return false;
}

// Removes the second names and, once they are all gone, the commit.
// Returns the first name that stays, with the reason in error, or null.
const char* clean(const Group& group, int& error)
{
    for (std::size_t i = 0; i < group.count; ++i) {
        if ((error = steps::remove(group.old[i].text)) != 0) {
            return group.old[i].text;
        }
        if ((error = steps::remove(group.none[i].text)) != 0) {
            return group.none[i].text;
        }
    }
    if ((error = steps::remove(group.commit.text)) != 0) {
        return group.commit.text;
    }
    return nullptr;
}

// Removes every scratch of the group, noting in r any that stays.
void removeScratches(const Group& group, ReplaceResult& r)
{
    for (std::size_t i = 0; i < group.count; ++i) {
        if (const int error = steps::remove(group.fresh[i].text); error != 0) {
            leave(r, group.fresh[i].text, error);
        }
    }
}

// A killed run had recorded its commit: its files are as good as in place,
// so they are only ever put in place, never taken back. A scratch already
// gone from its name is in place. Whatever step fails, the commit stays for
// the next run.
bool rollForward(const Group& group, ReplaceResult& r)
{
    for (std::size_t i = 0; i < group.count; ++i) {
        if (!steps::exists(group.fresh[i].text)) {
            continue;
        }
        if (const int error = steps::moveOver(group.fresh[i].text, group.files[i].name);
            error != 0) {
            r = result(ReplaceOutcome::unrepaired, group.files[i].name, error);
            return false;
        }
    }
    if (const int error = steps::syncDirectory(); error != 0) {
        r = result(ReplaceOutcome::unrepaired, "", error);
        return false;
    }
    int error = 0;
    if (const char* stays = clean(group, error)) {
        r = result(ReplaceOutcome::unrepaired, stays, error);
        return false;
    }
    return true;
}

// A killed run had not recorded its commit, or was taking its own steps
// back: its files are put back and its scratches removed. A second name that
// is the file itself was never replaced: it only goes.
bool undoLeftovers(const Group& group, ReplaceResult& r)
{
    for (std::size_t i = 0; i < group.count; ++i) {
        const char* name = group.files[i].name;
        int error = 0;
        if (steps::exists(group.old[i].text)) {
            if (!steps::sameFile(group.old[i].text, name)) {
                error = steps::moveOver(group.old[i].text, name);
            }
        } else if (steps::exists(group.none[i].text)) {
            error = steps::remove(name);
        }
        if (error != 0) {
            r = result(ReplaceOutcome::unrepaired, name, error);
            return false;
        }
    }
    // The files are back before any marker of how to put them back goes.
    if (const int error = steps::syncDirectory(); error != 0) {
        r = result(ReplaceOutcome::unrepaired, "", error);
        return false;
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        for (const Name* name : {&group.fresh[i], &group.old[i], &group.none[i]}) {
            if (const int error = steps::remove(name->text); error != 0) {
                r = result(ReplaceOutcome::unrepaired, name->text, error);
                return false;
            }
        }
    }
    return true;
}

// What a killed run left, set in order before this run writes anything.
bool repair(const Group& group, ReplaceResult& r)
{
    if (steps::exists(group.commit.text)) {
        return rollForward(group, r);
    }
    return undoLeftovers(group, r);
}

// How a file replaced by this run can be put back.
enum class WayBack {
    none,      // it cannot
    oldName,   // it stands under its second name
    wasAbsent  // nothing stood at its name: the new file is removed
};

// A rename of this run failed after its commit, at file `failed`, every file
// before it replaced with a way back: the run takes its own steps back. The
// commit goes first, so that a run killed on the way is undone, not
// completed, by the next.
ReplaceResult rollBack(const Group& group, std::size_t failed, const WayBack* ways, int error)
{
    ReplaceResult r = result(ReplaceOutcome::refused, group.files[failed].name, error);
    if (const int reason = steps::remove(group.commit.text); reason != 0) {
        // Still committed: the next run completes the group instead.
        r.outcome = ReplaceOutcome::rolledOver;
        leave(r, group.commit.text, reason);
        return r;
    }
    // Best effort: the run has failed already, and says so.
    (void)steps::syncDirectory();
    for (std::size_t i = 0; i <= failed; ++i) {
        const char* name = group.files[i].name;
        int reason = 0;
        const char* marker = ways[i] == WayBack::oldName ? group.old[i].text : group.none[i].text;
        if (i < failed && ways[i] == WayBack::oldName) {
            reason = steps::moveOver(group.old[i].text, name);
        } else if (i < failed && ways[i] == WayBack::wasAbsent) {
            reason = steps::remove(name);
        }
        if (reason != 0 && r.outcome != ReplaceOutcome::mixed) {
            r.outcome = ReplaceOutcome::mixed;
            copyName(r.restored, name);
            r.restoreError = reason;
        }
        // The failed file was never replaced: its second name is itself.
        if (reason == 0 && ways[i] != WayBack::none) {
            if (const int gone = steps::remove(marker); gone != 0) {
                leave(r, marker, gone);
            }
        }
    }
    removeScratches(group, r);
    return r;
}

// Renames the new files over their names, in order, the commit recorded.
// Each file but the last first gets a way back, for as long as a later one
// may still fail.
ReplaceResult install(const Group& group, const steps::Target* targets)
{
    WayBack ways[kMaxGroupFiles]{};
    for (std::size_t i = 0; i < group.count; ++i) {
        const char* name = group.files[i].name;
        if (i + 1 < group.count) {
            // Only a file of the user's gives a second name the next run
            // trusts; a link, a FIFO or another user's file has none.
            if (targets[i].ours && steps::addName(name, group.old[i].text) == 0) {
                ways[i] = WayBack::oldName;
            } else if (!targets[i].exists && steps::createMarker(group.none[i].text) == 0) {
                ways[i] = WayBack::wasAbsent;
            }
        }
        if (const int error = steps::moveOver(group.fresh[i].text, name); error != 0) {
            for (std::size_t j = 0; j < i; ++j) {
                if (ways[j] == WayBack::none) {
                    // Replaced for good: the group can only go forward, and
                    // the next run takes it there.
                    return result(ReplaceOutcome::rolledOver, name, error);
                }
            }
            return rollBack(group, i, ways, error);
        }
    }
    ReplaceResult r = result(ReplaceOutcome::replaced, "", 0);
    // Every rename on the disk before the commit may go.
    if (const int error = steps::syncDirectory(); error != 0) {
        leave(r, group.commit.text, error);
        return r;
    }
    int error = 0;
    if (const char* stays = clean(group, error)) {
        leave(r, stays, error);
    }
    return r;
}

// The commit could not be recorded or made durable: this run's files go.
ReplaceResult abandon(const Group& group, const char* name, int error)
{
    ReplaceResult r = result(ReplaceOutcome::refused, name, error);
    if (const int reason = steps::remove(group.commit.text); reason != 0) {
        r.outcome = ReplaceOutcome::rolledOver;
        leave(r, group.commit.text, reason);
        return r;
    }
    removeScratches(group, r);
    return r;
}

ReplaceResult replaceUnderLock(const Group& group)
{
    ReplaceResult r;
    bool pending = false;
    if (strayFound(group, r, pending) || (pending && !repair(group, r))) {
        return r;
    }
    steps::Target targets[kMaxGroupFiles]{};
    for (std::size_t i = 0; i < group.count; ++i) {
        if (const int error = steps::inspect(group.files[i].name, targets[i]); error != 0) {
            return result(ReplaceOutcome::refused, group.files[i].name, error);
        }
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        const Replacement& file = group.files[i];
        if (const int error =
                steps::writeNewFile(group.fresh[i].text, targets[i], file.bytes, file.size);
            error != 0) {
            r = result(ReplaceOutcome::refused, file.name, error);
            removeScratches(group, r);
            return r;
        }
    }
    if (const int error = steps::createMarker(group.commit.text); error != 0) {
        return abandon(group, group.commit.text, error);
    }
    if (const int error = steps::syncDirectory(); error != 0) {
        return abandon(group, group.commit.text, error);
    }
    return install(group, targets);
}

// Takes the lock, waiting at most waitMilliseconds while it is busy. Stop
// signals are held from each attempt on, and stay held once it is taken, so
// that no stop comes between taking the lock and what it guards.
steps::LockAttempt waitForLock(steps::Lock& lock, int waitMilliseconds)
{
    for (int waited = 0;; waited += kLockPauseMilliseconds) {
        steps::holdStops();
        const steps::LockAttempt attempt = steps::tryLock(lock);
        if (attempt.state == steps::LockState::taken) {
            return attempt;
        }
        steps::releaseStops();
        const bool waits = attempt.state == steps::LockState::busy ||
                           attempt.state == steps::LockState::unopenable;
        if (!waits || waited >= waitMilliseconds) {
            return attempt;
        }
        steps::sleepMilliseconds(kLockPauseMilliseconds);
    }
}

ReplaceResult lockNotTaken(const steps::LockAttempt& attempt)
{
    switch (attempt.state) {
        case steps::LockState::busy:
        case steps::LockState::unopenable:
            return result(ReplaceOutcome::busy, attempt.name, attempt.error);
        case steps::LockState::stray: {
            ReplaceResult r = result(ReplaceOutcome::stray, attempt.name, 0);
            r.stray = attempt.entry.kind;
            std::snprintf(r.owner, sizeof r.owner, "%s", attempt.entry.owner);
            return r;
        }
        case steps::LockState::taken:
        case steps::LockState::failed:
            break;
    }
    return result(ReplaceOutcome::unlocked, attempt.name, attempt.error);
}

}  // namespace

ReplaceResult replaceFileGroup(const char* group, const Replacement* files, std::size_t count,
                               int waitMilliseconds)
{
    Group names{};
    if (count == 0 || count > kMaxGroupFiles) {
        return result(ReplaceOutcome::refused, "", EINVAL);
    }
    if (!groupOf(group, files, count, names)) {
        return result(ReplaceOutcome::refused, files[0].name, ENAMETOOLONG);
    }
    const steps::LockHandle lock = steps::newLock(names.lockFile.text, names.heldFile.text);
    if (!lock) {
        return result(ReplaceOutcome::unlocked, "", ENOMEM);
    }
    const steps::LockAttempt attempt = waitForLock(*lock, waitMilliseconds);
    if (attempt.state != steps::LockState::taken) {
        return lockNotTaken(attempt);
    }
    const ReplaceResult r = replaceUnderLock(names);
    // Released before the stops are, so that a run stopped by Ctrl-Z holds
    // nothing.
    steps::releaseLock(*lock);
    steps::releaseStops();
    return r;
}

ErrorText describeFileError(int error)
{
    ErrorText text{};
    steps::describe(error, text.text, sizeof text.text);
    return text;
}
