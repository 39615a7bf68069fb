#include "system/replace_steps.h"

#include <cstdio>
#include <string>

#include <windows.h>

#include <aclapi.h>

#include "system/transient_retry.h"

namespace replace_steps {

namespace {

// The user's identities: the account, and the owner the system gives the
// files the user makes (for an administrator, the Administrators group).
struct Identity {
    bool known = false;
    BYTE user[SECURITY_MAX_SID_SIZE] = {};
    BYTE owner[SECURITY_MAX_SID_SIZE] = {};
};

// What one replacement holds open; a process replaces one group at a time.
struct Windows {
    std::wstring hiddenPath;                 // the private directory, as named
    HANDLE hidden = INVALID_HANDLE_VALUE;    // held open, shared for neither deletion nor rename
    HANDLE lockFile = INVALID_HANDLE_VALUE;  // locked while open
    HANDLE released = nullptr;               // set while stop events are not held
    Identity identity;
};

Windows windows;

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr DWORD kDirectoryNotSupported = 336;

ErrorKind kindOf(DWORD code)
{
    switch (code) {
        case ERROR_SUCCESS:
            return ErrorKind::none;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ErrorKind::absent;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrorKind::exists;
        case ERROR_LOCK_VIOLATION:
            return ErrorKind::busy;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return ErrorKind::denied;
        case kDirectoryNotSupported:
            return ErrorKind::isDirectory;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrorKind::noSpace;
        case ERROR_FILE_TOO_LARGE:
            return ErrorKind::tooLarge;
        case ERROR_FILENAME_EXCED_RANGE:
            return ErrorKind::nameTooLong;
        case ERROR_INVALID_PARAMETER:
            return ErrorKind::invalid;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::noMemory;
        default:
            return ErrorKind::other;
    }
}

DWORD codeOf(ErrorKind kind)
{
    switch (kind) {
        case ErrorKind::none:
            return ERROR_SUCCESS;
        case ErrorKind::absent:
            return ERROR_FILE_NOT_FOUND;
        case ErrorKind::exists:
            return ERROR_FILE_EXISTS;
        case ErrorKind::busy:
            return ERROR_LOCK_VIOLATION;
        case ErrorKind::noLocks:
            return ERROR_NOT_SUPPORTED;
        case ErrorKind::denied:
            return ERROR_ACCESS_DENIED;
        case ErrorKind::isDirectory:
            return kDirectoryNotSupported;
        case ErrorKind::noSpace:
            return ERROR_DISK_FULL;
        case ErrorKind::tooLarge:
            return ERROR_FILE_TOO_LARGE;
        case ErrorKind::nameTooLong:
            return ERROR_FILENAME_EXCED_RANGE;
        case ErrorKind::invalid:
            return ERROR_INVALID_PARAMETER;
        case ErrorKind::noMemory:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ErrorKind::other:
            break;
    }
    return ERROR_GEN_FAILURE;
}

SystemError systemError(DWORD code)
{
    return SystemError{kindOf(code), static_cast<int>(code)};
}

SystemError lastError()
{
    return systemError(GetLastError());
}

constexpr SystemError kDone{};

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

void pauseFor(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

// The attributes a replaced file hands on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

std::wstring pathOf(Place place, const char* name)
{
    return place == Place::hidden ? windows.hiddenPath + L"\\" + wide(name) : wide(name);
}

void closeHandle(HANDLE& handle)
{
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

bool learnIdentity(Identity& identity)
{
    if (identity.known) {
        return true;
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        return false;
    }
    union {
        TOKEN_USER user;
        TOKEN_OWNER owner;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } buffer{};
    DWORD size = 0;
    bool known = GetTokenInformation(token, TokenUser, &buffer, sizeof buffer, &size) != 0 &&
                 CopySid(sizeof identity.user, identity.user, buffer.user.User.Sid) != 0;
    known = known && GetTokenInformation(token, TokenOwner, &buffer, sizeof buffer, &size) != 0 &&
            CopySid(sizeof identity.owner, identity.owner, buffer.owner.Owner) != 0;
    CloseHandle(token);
    identity.known = known;
    return known;
}

// The name of an account, in the program's ISO 8859-1 ('?' beyond it).
void accountName(PSID sid, char* text, std::size_t size)
{
    wchar_t name[64];
    wchar_t domain[64];
    DWORD nameLength = 64;
    DWORD domainLength = 64;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use) == 0) {
        std::snprintf(text, size, "?");
        return;
    }
    std::size_t at = 0;
    for (DWORD i = 0; i < nameLength && at + 1 < size; ++i) {
        text[at++] = name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    }
    text[at] = '\0';
}

// Whether what handle stands for is the user's own: its owner is the user
// or the owner the system gives the user's files. A file system that keeps
// no owner (FAT) cannot tell: there everything counts as the user's.
void describeOwner(HANDLE handle, Found& found)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    found.ours = false;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        std::snprintf(found.owner, sizeof found.owner, "?");
        return;
    }
    if (owner == nullptr) {
        found.ours = true;
    } else if (learnIdentity(windows.identity)) {
        found.ours = EqualSid(owner, windows.identity.user) != 0 ||
                     EqualSid(owner, windows.identity.owner) != 0;
    }
    if (!found.ours) {
        accountName(owner, found.owner, sizeof found.owner);
    }
    LocalFree(descriptor);
}

void describeHandle(HANDLE handle, Found& found)
{
    found.present = true;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) != 0) {
        const DWORD attributes = information.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            found.kind = FoundKind::link;
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            found.kind = FoundKind::directory;
        } else {
            found.kind = FoundKind::file;
        }
        found.links = information.nNumberOfLinks;
        found.mode = attributes & kKeptAttributes;
    }
    describeOwner(handle, found);
}

// Opens what stands at a path itself, never what a reparse point leads to,
// with no access to its content.
HANDLE openEntry(const std::wstring& path)
{
    return CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

SystemError lookAt(const std::wstring& path, Found& found)
{
    found = Found{};
    HANDLE handle = openEntry(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return absent(GetLastError()) ? kDone : lastError();
    }
    describeHandle(handle, found);
    closeHandle(handle);
    return kDone;
}

// Opens a regular file for reading, never a directory or what a reparse
// point leads to: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for those.
HANDLE openRegular(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return handle;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        closeHandle(handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return handle;
}

// Flushes a directory where Windows allows it (NTFS, through a handle with
// write access). Where it does not (FAT, a network share, Wine on some
// file systems), nothing more is done: each file is flushed on its own and
// each rename written through, but the order of the directory's other
// entries on the disk is then the file system's.
SystemError flushDirectory(HANDLE directory)
{
    if (directory == INVALID_HANDLE_VALUE || FlushFileBuffers(directory) != 0) {
        return kDone;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_HANDLE) {
        return kDone;
    }
    return systemError(error);
}

HANDLE openDirectory(const std::wstring& path, DWORD share)
{
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    return handle;
}

// Whether the current directory hands access rights on to the files made
// in it.
bool folderHandsOnRights()
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(L".", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &rules, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool handsOn = false;
    for (DWORD i = 0; rules != nullptr && i < rules->AceCount && !handsOn; ++i) {
        void* rule = nullptr;
        handsOn = GetAce(rules, i, &rule) != 0 &&
                  (static_cast<ACE_HEADER*>(rule)->AceFlags & OBJECT_INHERIT_ACE) != 0;
    }
    LocalFree(descriptor);
    return handsOn;
}

// Gives a file the access rights its directory hands on, as a file made
// there would have: a file made in the private directory has the user's
// alone. Where the directory hands none on (a file would then have no
// rights at all), or where this fails, it keeps the user's.
void inheritRights(const std::wstring& path)
{
    ACL empty{};
    if (folderHandsOnRights() && InitializeAcl(&empty, sizeof empty, ACL_REVISION) != 0) {
        SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr);
    }
}

// Set while stop events are not held; a stop event waits for it.
BOOL WINAPI holdStop(DWORD /*event*/)
{
    WaitForSingleObject(windows.released, INFINITE);
    return FALSE;
}

SystemError stepOpenPrivate(void* /*context*/, const char* name, Found& found, bool& made)
{
    found = Found{};
    made = false;
    windows.hiddenPath = wide(name);
    // Only the user may reach in: one access rule, for the user alone,
    // handed on to all it holds, and none from above.
    union {
        ACL acl;
        BYTE bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } rules{};
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (learnIdentity(windows.identity) &&
        InitializeAcl(&rules.acl, sizeof rules, ACL_REVISION) != 0 &&
        AddAccessAllowedAceEx(&rules.acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                              FILE_ALL_ACCESS, windows.identity.user) != 0 &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) != 0 &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, &rules.acl, FALSE) != 0 &&
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0) {
        attributes.lpSecurityDescriptor = &descriptor;
    }
    made = CreateDirectoryW(windows.hiddenPath.c_str(), &attributes) != 0;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) {
        return lastError();
    }
    // Held without sharing its deletion: nobody renames it away meanwhile.
    windows.hidden = openDirectory(windows.hiddenPath, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (windows.hidden == INVALID_HANDLE_VALUE) {
        const SystemError error = lastError();
        // Another user's: found says what, for the refusal.
        if (lookAt(windows.hiddenPath, found).kind == ErrorKind::none && found.present &&
            !found.ours) {
            return kDone;
        }
        found.present = true;
        return error;
    }
    describeHandle(windows.hidden, found);
    return kDone;
}

SystemError stepLook(void* /*context*/, Place place, const char* name, Found& found)
{
    return lookAt(pathOf(place, name), found);
}

SystemError stepReplaceable(void* /*context*/, const char* name, Found& found)
{
    const std::wstring path = wide(name);
    if (const SystemError error = lookAt(path, found); error.kind != ErrorKind::none) {
        return error;
    }
    if (!found.present) {
        return kDone;
    }
    if (found.kind == FoundKind::directory) {
        return systemError(kDirectoryNotSupported);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return systemError(ERROR_ACCESS_DENIED);
    }
    // A program that holds the file open without sharing its deletion (a
    // viewer, an editor) would refuse the rename.
    HANDLE handle = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    closeHandle(handle);
    return kDone;
}

SystemError stepSummarize(void* /*context*/, Place place, const char* name, Summary& summary)
{
    summary = Summary{};
    HANDLE file = openRegular(pathOf(place, name));
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    char buffer[16384];
    DWORD got = 0;
    SystemError error = kDone;
    for (;;) {
        if (ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) {
            error = lastError();
            break;
        }
        if (got == 0) {
            break;
        }
        summary.crc = crc32(buffer, got, summary.crc);
        summary.size += got;
    }
    closeHandle(file);
    return error;
}

SystemError stepRead(void* /*context*/, const char* name, char* bytes, std::size_t capacity,
                     std::size_t& size)
{
    size = 0;
    HANDLE file = openRegular(pathOf(Place::hidden, name));
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    SystemError error = kDone;
    while (size < capacity) {
        DWORD got = 0;
        if (ReadFile(file, bytes + size, static_cast<DWORD>(capacity - size), &got, nullptr) == 0) {
            error = lastError();
            break;
        }
        if (got == 0) {
            break;
        }
        size += got;
    }
    closeHandle(file);
    return error;
}

SystemError stepWrite(void* /*context*/, const char* name, const Found* keep, const char* bytes,
                      std::size_t size)
{
    const DWORD attributes =
        keep != nullptr && keep->mode != 0 ? keep->mode : FILE_ATTRIBUTE_NORMAL;
    HANDLE file = CreateFileW(pathOf(Place::hidden, name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    SystemError error = kDone;
    while (size > 0 && error.kind == ErrorKind::none) {
        const DWORD chunk = size < 0x10000000 ? static_cast<DWORD>(size) : 0x10000000;
        DWORD written = 0;
        if (WriteFile(file, bytes, chunk, &written, nullptr) == 0) {
            error = lastError();
        }
        bytes += written;
        size -= written;
    }
    if (error.kind == ErrorKind::none && FlushFileBuffers(file) == 0) {
        error = lastError();
    }
    if (CloseHandle(file) == 0 && error.kind == ErrorKind::none) {
        error = lastError();
    }
    return error;
}

SystemError stepMark(void* /*context*/, const char* name, bool exclusive, Found& found)
{
    found = Found{};
    const std::wstring path = pathOf(Place::hidden, name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              exclusive ? CREATE_NEW : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const SystemError error = lastError();
        (void)lookAt(path, found);
        return error;
    }
    describeHandle(file, found);
    return CloseHandle(file) != 0 ? kDone : lastError();
}

SystemError stepRemove(void* /*context*/, const char* name)
{
    const std::wstring path = pathOf(Place::hidden, name);
    return systemError(static_cast<DWORD>(retryTransient(
        [&] {
            if (DeleteFileW(path.c_str()) != 0 || absent(GetLastError())) {
                return 0;
            }
            return static_cast<int>(GetLastError());
        },
        transient, pauseFor)));
}

// Written through: the call returns once the rename is on the disk.
SystemError stepInstall(void* /*context*/, const char* name)
{
    const std::wstring source = pathOf(Place::hidden, name);
    const std::wstring target = wide(name);
    const int error = retryTransient(
        [&] {
            return MoveFileExW(source.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                       ? 0
                       : static_cast<int>(GetLastError());
        },
        transient, pauseFor);
    if (error == 0) {
        inheritRights(target);
    }
    return systemError(static_cast<DWORD>(error));
}

SystemError stepSync(void* /*context*/, Place place)
{
    if (place == Place::hidden) {
        return flushDirectory(windows.hidden);
    }
    HANDLE working = openDirectory(L".", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const SystemError error = flushDirectory(working);
    closeHandle(working);
    return error;
}

SystemError stepOpenLock(void* /*context*/, const char* name, Found& found)
{
    found = Found{};
    const std::wstring path = pathOf(Place::hidden, name);
    windows.lockFile =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (windows.lockFile == INVALID_HANDLE_VALUE) {
        const SystemError error = lastError();
        // Not a file of the user's: found says what, for the refusal.
        if (lookAt(path, found).kind == ErrorKind::none && found.present &&
            (found.kind != FoundKind::file || !found.ours)) {
            return kDone;
        }
        return error;
    }
    describeHandle(windows.lockFile, found);
    return kDone;
}

SystemError stepLock(void* /*context*/)
{
    OVERLAPPED start{};
    if (LockFileEx(windows.lockFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &start) != 0) {
        return kDone;
    }
    const DWORD error = GetLastError();
    switch (error) {
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            return SystemError{ErrorKind::busy, static_cast<int>(error)};
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return SystemError{ErrorKind::noLocks, static_cast<int>(error)};
        default:
            return systemError(error);
    }
}

void stepUnlock(void* /*context*/)
{
    OVERLAPPED start{};
    UnlockFileEx(windows.lockFile, 0, 1, 0, &start);
}

void stepPause(void* /*context*/, int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

void stepHoldStops(void* /*context*/)
{
    if (windows.released == nullptr) {
        windows.released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ResetEvent(windows.released);
    SetConsoleCtrlHandler(holdStop, TRUE);
}

void stepReleaseStops(void* /*context*/)
{
    SetEvent(windows.released);
    SetConsoleCtrlHandler(holdStop, FALSE);
}

void stepClose(void* /*context*/)
{
    closeHandle(windows.lockFile);  // releases its lock
    closeHandle(windows.hidden);
}

}  // namespace

System systemSteps()
{
    return System{&windows,      stepOpenPrivate,  stepLook, stepReplaceable, stepSummarize,
                  stepRead,      stepWrite,        stepMark, stepRemove,      stepInstall,
                  stepSync,      stepOpenLock,     stepLock, stepUnlock,      stepPause,
                  stepHoldStops, stepReleaseStops, stepClose};
}

char separator()
{
    return '\\';
}

// Windows describes its own codes only: an error the program found itself
// is first given the Windows code of its kind.
void describe(SystemError error, char* text, std::size_t size)
{
    const DWORD code = error.code != 0 ? static_cast<DWORD>(error.code) : codeOf(error.kind);
    wchar_t words[256];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       words, sizeof words / sizeof words[0], nullptr);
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
        std::snprintf(text, size, "erreur %lu", static_cast<unsigned long>(code));
        return;
    }
    text[at] = '\0';
}

}  // namespace replace_steps
