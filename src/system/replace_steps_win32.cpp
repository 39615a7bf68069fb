#include "system/replace_steps.h"

#include <cstdio>
#include <new>
#include <string>

#include <windows.h>

#include "system/transient_retry.h"

namespace replace_steps {

struct Lock {
    const char* lockFile;
    const char* heldFile;
    HANDLE file = INVALID_HANDLE_VALUE;  // the lock file, locked while open
    HANDLE held = INVALID_HANDLE_VALUE;  // the held file, removed when closed
};

namespace {

// The program's names are plain ASCII; any other byte is taken in the
// system's code page. A name the code page cannot hold becomes empty, which
// every call refuses.
std::wstring wide(const char* name)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, result.data(), length);
    result.pop_back();  // the terminating NUL
    return result;
}

int lastError()
{
    return static_cast<int>(GetLastError());
}

bool absent(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// An antivirus or an indexer opens a new file for a moment, without sharing
// its deletion: a rename or a delete then fails for that moment only.
bool transient(int error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

void pause(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr int kDirectoryNotSupported = 336;

// The attributes a replaced file hands on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Set while stop events are held; a stop event waits for it.
HANDLE released = nullptr;

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the closing of the
// console comes: it waits until the files are in place, then lets the
// system's own handler end the program.
BOOL WINAPI holdStop(DWORD /*event*/)
{
    WaitForSingleObject(released, INFINITE);
    return FALSE;
}

// Opens what stands at a name itself, never what a reparse point leads to,
// with no access to its content.
HANDLE openEntry(const std::wstring& path)
{
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void describeAttributes(DWORD attributes, Entry& entry)
{
    entry.present = true;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        entry.kind = StrayKind::link;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = StrayKind::directory;
    } else {
        entry.kind = StrayKind::file;
    }
    entry.trusted = entry.kind == StrayKind::file;
}

LockAttempt attempt(LockState state, const char* name, int error)
{
    LockAttempt result;
    result.state = state;
    result.name = name;
    result.error = error;
    return result;
}

void closeHandle(HANDLE& handle)
{
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

}  // namespace

int inspect(const char* name, Target& target)
{
    target = Target{};
    const std::wstring path = wide(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return absent(GetLastError()) ? 0 : lastError();
    }
    target.exists = true;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
        return kDirectoryNotSupported;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // A program that holds the file open without sharing its deletion (a
    // viewer, an editor) would refuse the rename.
    const HANDLE handle = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    CloseHandle(handle);
    if (!link) {
        target.regularFile = true;
        target.ours = true;  // the folder's rights, not an owner, decide here
        target.permissions = attributes & kKeptAttributes;
    }
    return 0;
}

int examine(const char* name, Entry& entry)
{
    entry = Entry{};
    const DWORD attributes = GetFileAttributesW(wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return absent(GetLastError()) ? 0 : lastError();
    }
    describeAttributes(attributes, entry);
    return 0;
}

bool sameFile(const char* name, const char* otherName)
{
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    HANDLE first = openEntry(wide(name));
    HANDLE second = openEntry(wide(otherName));
    const bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandle(first, &one) != 0 &&
                      GetFileInformationByHandle(second, &other) != 0 &&
                      one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      one.nFileIndexHigh == other.nFileIndexHigh &&
                      one.nFileIndexLow == other.nFileIndexLow;
    closeHandle(first);
    closeHandle(second);
    return same;
}

int writeNewFile(const char* name, const Target& keep, const char* bytes, std::size_t size)
{
    const DWORD attributes =
        keep.regularFile && keep.permissions != 0 ? keep.permissions : FILE_ATTRIBUTE_NORMAL;
    const HANDLE file =
        CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    int error = 0;
    while (size > 0 && error == 0) {
        const DWORD chunk = size < 0x10000000 ? static_cast<DWORD>(size) : 0x10000000;
        DWORD written = 0;
        if (WriteFile(file, bytes, chunk, &written, nullptr) == 0) {
            error = lastError();
        }
        bytes += written;
        size -= written;
    }
    if (error == 0 && FlushFileBuffers(file) == 0) {
        error = lastError();
    }
    if (CloseHandle(file) == 0 && error == 0) {
        error = lastError();
    }
    return error;
}

int createMarker(const char* name)
{
    const HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    return CloseHandle(file) != 0 ? 0 : lastError();
}

int addName(const char* existing, const char* newName)
{
    const std::wstring from = wide(existing);
    // A hard link to a symbolic link would be one to its target.
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return lastError();
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return ERROR_NOT_SUPPORTED;
    }
    return CreateHardLinkW(wide(newName).c_str(), from.c_str(), nullptr) != 0 ? 0 : lastError();
}

// Written through: the call returns once the rename is on the disk, which
// stands in for syncing the directory.
int moveOver(const char* from, const char* to)
{
    const std::wstring source = wide(from);
    const std::wstring target = wide(to);
    return retryTransient(
        [&] {
            return MoveFileExW(source.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                       ? 0
                       : lastError();
        },
        transient, pause);
}

int remove(const char* name)
{
    const std::wstring path = wide(name);
    return retryTransient(
        [&] {
            if (DeleteFileW(path.c_str()) != 0 || absent(GetLastError())) {
                return 0;
            }
            return lastError();
        },
        transient, pause);
}

bool exists(const char* name)
{
    return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int syncDirectory()
{
    return 0;  // every rename is written through
}

void LockRelease::operator()(Lock* lock) const
{
    releaseLock(*lock);
    delete lock;
}

LockHandle newLock(const char* lockFile, const char* heldFile)
{
    return LockHandle(new (std::nothrow) Lock{lockFile, heldFile});
}

// Windows cannot lock a directory: every run locks the hidden lock file,
// created once and left for the runs to come. Where the file system offers
// no lock, the held file is the lock, made only if it does not exist and
// removed by the system when its handle closes, even when the run is killed.
LockAttempt tryLock(Lock& lock)
{
    const std::wstring lockPath = wide(lock.lockFile);
    LockAttempt stray = attempt(LockState::stray, lock.lockFile, 0);
    const DWORD attributes = GetFileAttributesW(lockPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        describeAttributes(attributes, stray.entry);
        if (!stray.entry.trusted) {
            return stray;
        }
    } else if (!absent(GetLastError())) {
        return attempt(LockState::failed, lock.lockFile, lastError());
    }
    lock.file = CreateFileW(
        lockPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock.file == INVALID_HANDLE_VALUE) {
        const int error = lastError();
        return attempt(error == ERROR_ACCESS_DENIED ? LockState::unopenable : LockState::failed,
                       lock.lockFile, error);
    }
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileInformationByHandle(lock.file, &opened) != 0) {
        describeAttributes(opened.dwFileAttributes, stray.entry);
        if (!stray.entry.trusted) {
            closeHandle(lock.file);
            return stray;
        }
    }
    OVERLAPPED start{};
    if (LockFileEx(lock.file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &start) != 0) {
        return attempt(LockState::taken, "", 0);
    }
    const DWORD reason = GetLastError();
    if (reason != ERROR_NOT_SUPPORTED && reason != ERROR_INVALID_FUNCTION) {
        closeHandle(lock.file);
        if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING) {
            return attempt(LockState::busy, "", 0);
        }
        return attempt(LockState::failed, lock.lockFile, static_cast<int>(reason));
    }
    lock.held = CreateFileW(wide(lock.heldFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock.held != INVALID_HANDLE_VALUE) {
        return attempt(LockState::taken, "", 0);
    }
    const int error = lastError();
    closeHandle(lock.file);
    if (error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED) {
        LockAttempt busy = attempt(LockState::busy, lock.heldFile, 0);
        if (examine(lock.heldFile, busy.entry) == 0 && busy.entry.present && !busy.entry.trusted) {
            busy.state = LockState::stray;
        }
        return busy;
    }
    return attempt(LockState::failed, lock.heldFile, error);
}

void releaseLock(Lock& lock)
{
    closeHandle(lock.held);  // removes it
    closeHandle(lock.file);  // releases the lock
}

void sleepMilliseconds(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

void holdStops()
{
    if (released == nullptr) {
        released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ResetEvent(released);
    SetConsoleCtrlHandler(holdStop, TRUE);
}

void releaseStops()
{
    SetEvent(released);
    SetConsoleCtrlHandler(holdStop, FALSE);
}

void describe(int error, char* text, std::size_t size)
{
    wchar_t words[256];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0, words,
                                        sizeof words / sizeof words[0], nullptr);
    std::size_t at = 0;
    // The program's texts are ISO 8859-1; a letter beyond it becomes '?'.
    for (DWORD i = 0; i < length && at + 1 < size; ++i) {
        text[at++] = words[i] < 0x100 ? static_cast<char>(words[i]) : '?';
    }
    // The system's text ends with a line end of its own.
    while (at > 0 && (text[at - 1] == '\r' || text[at - 1] == '\n' || text[at - 1] == ' ')) {
        --at;
    }
    if (at == 0) {
        std::snprintf(text, size, "erreur %d", error);
        return;
    }
    text[at] = '\0';
}

}  // namespace replace_steps
