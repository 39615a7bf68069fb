#include "system/served_files.h"

#include <cerrno>
#include <new>
#include <utility>

#include <windows.h>

#include <winternl.h>

#include "system/text_win32.h"

namespace {

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::int64_t nanoseconds(const LARGE_INTEGER& time)
{
    return (time.QuadPart - kUnixEpochIn100ns) * 100;
}

// Opens one name relative to an open directory, the name itself rather than
// what a reparse point there leads to; directory asks for a directory.
int openRelative(HANDLE directory, const std::string& name, bool wantDirectory, HANDLE& opened)
{
    std::wstring wide = wideOf(name);
    UNICODE_STRING objectName;
    objectName.Buffer = wide.data();
    objectName.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK status{};
    const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                          (wantDirectory ? FILE_DIRECTORY_FILE : 0UL);
    const NTSTATUS result = NtCreateFile(
        &opened, GENERIC_READ | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, options, nullptr, 0);
    if (result < 0) {
        opened = INVALID_HANDLE_VALUE;
        return errnoOf(RtlNtStatusToDosError(result));
    }
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof basic) == 0) {
        const DWORD error = GetLastError();
        CloseHandle(opened);
        opened = INVALID_HANDLE_VALUE;
        return errnoOf(error);
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(opened);
        opened = INVALID_HANDLE_VALUE;
        return ELOOP;
    }
    return 0;
}

}  // namespace

OpenedFile::~OpenedFile()
{
    close();
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      regular_(other.regular_),
      identity_(other.identity_)
{
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        regular_ = other.regular_;
        identity_ = other.identity_;
    }
    return *this;
}

void OpenedFile::close()
{
    if (handle_ != -1) {
        CloseHandle(handleOf(handle_));
        handle_ = -1;
    }
}

int OpenedFile::readAll(std::size_t limit, std::string& content)
{
    if (identity_.size > limit) {
        return EFBIG;
    }
    const std::size_t wanted = static_cast<std::size_t>(identity_.size) + 1;
    content.assign(wanted, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == content.size()) {
            if (got > limit) {
                content.clear();
                return EFBIG;
            }
            content.resize(content.size() * 2 > limit + 1 ? limit + 1 : content.size() * 2);
        }
        const std::size_t room = content.size() - got;
        DWORD read = 0;
        if (ReadFile(handleOf(handle_), &content[got],
                     room > 0x40000000 ? 0x40000000UL : static_cast<DWORD>(room), &read,
                     nullptr) == 0) {
            const DWORD error = GetLastError();
            content.clear();
            return errnoOf(error);
        }
        if (read == 0) {
            break;
        }
        got += read;
    }
    if (got > limit) {
        content.clear();
        return EFBIG;
    }
    content.resize(got);
    return 0;
}

ServedDirectory::~ServedDirectory()
{
    close();
}

ServedDirectory::ServedDirectory(ServedDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_))
{
}

ServedDirectory& ServedDirectory::operator=(ServedDirectory&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void ServedDirectory::close()
{
    if (handle_ != -1) {
        CloseHandle(handleOf(handle_));
        handle_ = -1;
    }
}

std::string ServedDirectory::pathOf(const std::string& name) const
{
    return path_.empty() || path_.back() == '\\' ? path_ + name : path_ + '\\' + name;
}

int ServedDirectory::open(const std::string& path)
{
    close();
    // Shared for every use, so that the user may still rename or remove
    // files, and the directory itself, while it is served.
    const HANDLE directory = CreateFileW(
        wideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        return errnoOf(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(directory, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(directory);
        return ENOTDIR;
    }
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(directory, full, MAX_PATH * 4, 0);
    if (length > 0 && length < MAX_PATH * 4) {
        const wchar_t* shown = full;
        std::size_t size = length;
        // "\\?\C:\..." for the system, "C:\..." for people.
        if (size > 6 && full[0] == L'\\' && full[1] == L'\\' && full[2] == L'?' &&
            full[3] == L'\\' && full[5] == L':') {
            shown += 4;
            size -= 4;
        }
        path_ = utf8Of(shown, size);
    } else {
        path_ = path;
    }
    handle_ = reinterpret_cast<std::intptr_t>(directory);
    return 0;
}

int ServedDirectory::openFile(const std::vector<std::string>& names, OpenedFile& file) const
{
    if (names.empty()) {
        return ENOENT;
    }
    HANDLE at = handleOf(handle_);
    HANDLE owned = INVALID_HANDLE_VALUE;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        HANDLE next = INVALID_HANDLE_VALUE;
        const int error = openRelative(at, names[i], true, next);
        if (owned != INVALID_HANDLE_VALUE) {
            CloseHandle(owned);
        }
        if (error != 0) {
            return error;
        }
        owned = next;
        at = next;
    }
    HANDLE opened = INVALID_HANDLE_VALUE;
    const int error = openRelative(at, names.back(), false, opened);
    if (owned != INVALID_HANDLE_VALUE) {
        CloseHandle(owned);
    }
    if (error != 0) {
        return error;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandle(opened, &information) == 0 ||
        GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof basic) == 0) {
        const DWORD failure = GetLastError();
        CloseHandle(opened);
        return errnoOf(failure);
    }
    file.close();
    file.handle_ = reinterpret_cast<std::intptr_t>(opened);
    file.regular_ = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    GetFileType(opened) == FILE_TYPE_DISK;
    file.identity_.device = information.dwVolumeSerialNumber;
    file.identity_.inode =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    file.identity_.size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    file.identity_.modifiedNs = nanoseconds(basic.LastWriteTime);
    file.identity_.changedNs = nanoseconds(basic.ChangeTime);
    return 0;
}
