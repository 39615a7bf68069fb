#include "system/file_replace.h"

#include <cstdio>

#include "system/replace_steps.h"

namespace {

namespace steps = replace_steps;

constexpr int kLockPauseMilliseconds = 25;

struct Name {
    char text[256];
};

// A hidden name beside name: ".name" and a suffix.
Name beside(const char* name, const char* suffix)
{
    Name result{};
    std::snprintf(result.text, sizeof result.text, ".%s%s", name, suffix);
    return result;
}

// The names that replacing a group of files uses beside them.
struct Group {
    const Replacement* files;
    std::size_t count;
    Name commit;  // exists from the moment every new file is whole until all are in place
    Name fresh[kMaxGroupFiles];  // a new file, written whole before it replaces its name
    Name old[kMaxGroupFiles];    // a second name for the file being replaced
    Name none[kMaxGroupFiles];   // says that nothing stood at the name before
};

Group groupOf(const char* name, const Replacement* files, std::size_t count)
{
    Group group{};
    group.files = files;
    group.count = count;
    group.commit = beside(name, ".commit");
    for (std::size_t i = 0; i < count; ++i) {
        group.fresh[i] = beside(files[i].name, ".new");
        group.old[i] = beside(files[i].name, ".old");
        group.none[i] = beside(files[i].name, ".none");
    }
    return group;
}

ReplaceResult refused(const char* name, int error)
{
    return ReplaceResult{ReplaceOutcome::refused, name, error};
}

// Puts back every file that was kept under a second name (or noted as
// absent) and removes every scratch of the group. The commit goes first: a
// run killed on the way is then undone the same way by the next. Returns the
// first file that could not be put back, with the system's reason in error,
// or null; one of the first `replaced` files, known to be replaced, that was
// kept by no name cannot be put back either.
const char* undo(const Group& group, std::size_t replaced, int& error)
{
    steps::remove(group.commit.text);
    const char* notRestored = nullptr;
    const auto failed = [&](const char* name, int reason) {
        if (notRestored == nullptr) {
            notRestored = name;
            error = reason;
        }
    };
    for (std::size_t i = 0; i < group.count; ++i) {
        const char* name = group.files[i].name;
        if (steps::exists(group.old[i].text)) {
            if (const int reason = steps::moveOver(group.old[i].text, name); reason != 0) {
                failed(name, reason);
            }
        } else if (steps::exists(group.none[i].text)) {
            if (const int reason = steps::remove(name); reason != 0) {
                failed(name, reason);
            } else {
                steps::remove(group.none[i].text);
            }
        } else if (i < replaced) {
            failed(name, 0);
        }
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        steps::remove(group.fresh[i].text);
    }
    return notRestored;
}

// Renames the new files over their names, in order. Each file but the last
// is first kept under a second name (or noted as absent), so that it can be
// put back if a later one cannot be replaced. A new file already gone from
// its scratch name is in place: a killed run's commit is being completed.
ReplaceResult install(const Group& group)
{
    for (std::size_t i = 0; i < group.count; ++i) {
        const char* name = group.files[i].name;
        if (!steps::exists(group.fresh[i].text)) {
            continue;
        }
        if (i + 1 < group.count && !steps::exists(group.old[i].text) &&
            !steps::exists(group.none[i].text)) {
            // Where this fails (a file system without hard links), the file
            // cannot be put back: the checks before writing are all there is.
            if (steps::exists(name)) {
                steps::addName(name, group.old[i].text);
            } else {
                steps::writeNewFile(group.none[i].text, steps::Target{}, "", 0);
            }
        }
        if (const int error = steps::moveOver(group.fresh[i].text, name); error != 0) {
            int undoError = 0;
            const bool restored = undo(group, i, undoError) == nullptr;
            return ReplaceResult{restored ? ReplaceOutcome::refused : ReplaceOutcome::mixed, name,
                                 error};
        }
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        steps::remove(group.old[i].text);
        steps::remove(group.none[i].text);
    }
    // Last, so that a run killed before this has its commit completed again.
    steps::remove(group.commit.text);
    return ReplaceResult{ReplaceOutcome::replaced, nullptr, 0};
}

// What a killed run left: a recorded commit is completed, anything else
// undone, so that the files come from one run and no scratch is left. The
// outcome is replaced when the files are in order.
ReplaceResult recover(const Group& group)
{
    if (steps::exists(group.commit.text)) {
        return install(group);
    }
    int error = 0;
    if (const char* name = undo(group, 0, error)) {
        return ReplaceResult{ReplaceOutcome::mixed, name, error};
    }
    return ReplaceResult{ReplaceOutcome::replaced, nullptr, 0};
}

ReplaceResult replaceUnderLock(const Group& group)
{
    if (const ReplaceResult recovered = recover(group);
        recovered.outcome != ReplaceOutcome::replaced) {
        return recovered;
    }
    steps::Target targets[kMaxGroupFiles]{};
    for (std::size_t i = 0; i < group.count; ++i) {
        if (const int error = steps::inspect(group.files[i].name, targets[i]); error != 0) {
            return refused(group.files[i].name, error);
        }
    }
    for (std::size_t i = 0; i < group.count; ++i) {
        const Replacement& file = group.files[i];
        if (const int error =
                steps::writeNewFile(group.fresh[i].text, targets[i], file.bytes, file.size);
            error != 0) {
            int ignored = 0;
            undo(group, 0, ignored);
            return refused(file.name, error);
        }
    }
    if (const int error = steps::writeNewFile(group.commit.text, steps::Target{}, "", 0);
        error != 0) {
        int ignored = 0;
        undo(group, 0, ignored);
        return refused(group.files[0].name, error);
    }
    return install(group);
}

// Takes the lock, waiting for another run at most kLockWaitSeconds.
steps::LockState waitForLock(steps::Lock& lock, int& error)
{
    for (int waited = 0;; waited += kLockPauseMilliseconds) {
        const steps::LockState state = steps::tryLock(lock, error);
        if (state != steps::LockState::busy || waited >= kLockWaitSeconds * 1000) {
            return state;
        }
        steps::sleepMilliseconds(kLockPauseMilliseconds);
    }
}

}  // namespace

ReplaceResult replaceFileGroup(const char* group, const Replacement* files, std::size_t count)
{
    const Group names = groupOf(group, files, count);
    steps::Lock lock{};
    if (const int error = steps::openLock(beside(group, ".lock").text, lock); error != 0) {
        return refused(files[0].name, error);
    }
    int error = 0;
    const steps::LockState state = waitForLock(lock, error);
    ReplaceResult result{ReplaceOutcome::busy, nullptr, 0};
    if (state == steps::LockState::failed) {
        result = refused(files[0].name, error);
    } else if (state != steps::LockState::busy) {
        steps::holdStops();
        result = replaceUnderLock(names);
        steps::releaseStops();
    }
    steps::closeLock(lock);
    return result;
}

ErrorText describeFileError(int error)
{
    ErrorText text{};
    steps::describe(error, text.text, sizeof text.text);
    return text;
}
