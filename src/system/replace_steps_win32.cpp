#include "system/replace_steps.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace replace_steps {

namespace {

// The program's names are plain ASCII; any other byte is taken in the
// system's code page.
std::wstring wide(const char* name)
{
    std::wstring result(MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, result.data(), static_cast<int>(result.size()));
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
        target.permissions = attributes & kKeptAttributes;
    }
    return 0;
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
    if (CloseHandle(file) == 0 && error == 0) {
        error = lastError();
    }
    return error;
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

int moveOver(const char* from, const char* to)
{
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0
               ? 0
               : lastError();
}

int remove(const char* name)
{
    if (DeleteFileW(wide(name).c_str()) != 0 || absent(GetLastError())) {
        return 0;
    }
    return lastError();
}

bool exists(const char* name)
{
    return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int openLock(const char* lockName, Lock& lock)
{
    lock.handles[1] = -1;
    // Windows cannot lock a directory: every run locks the hidden lock file,
    // created once and left for the runs to come.
    const HANDLE file = CreateFileW(wide(lockName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lock.handles[0] = -1;
        return lastError();
    }
    lock.handles[0] = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

LockState tryLock(Lock& lock, int& error)
{
    OVERLAPPED start{};
    if (LockFileEx(reinterpret_cast<HANDLE>(lock.handles[0]),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start) != 0) {
        return LockState::taken;
    }
    const DWORD reason = GetLastError();
    if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING) {
        return LockState::busy;
    }
    if (reason == ERROR_NOT_SUPPORTED || reason == ERROR_INVALID_FUNCTION) {
        return LockState::absent;
    }
    error = static_cast<int>(reason);
    return LockState::failed;
}

void closeLock(Lock& lock)
{
    if (lock.handles[0] != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(lock.handles[0]));  // releases the lock
        lock.handles[0] = -1;
    }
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
