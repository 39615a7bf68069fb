#include "system/served_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return saved;
}

std::int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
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
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

int OpenedFile::readAll(std::size_t limit, std::string& content)
{
    const int fd = static_cast<int>(handle_);
    if (identity_.size > limit) {
        return EFBIG;
    }
    // One byte more than the limit shows a file that grew past it.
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
        const ssize_t read = ::read(fd, &content[got], content.size() - got);
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            content.clear();
            return errno;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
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
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

std::string ServedDirectory::pathOf(const std::string& name) const
{
    return path_.empty() || path_.back() == '/' ? path_ + name : path_ + '/' + name;
}

int ServedDirectory::open(const std::string& path)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // The path as the descriptor has it now, for the messages.
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0 && resolved[0] == '/') {
        path_.assign(resolved, static_cast<std::size_t>(length));
    } else if (realpath(path.c_str(), resolved) != nullptr) {
        path_ = resolved;
    } else {
        path_ = path;
    }
    handle_ = fd;
    return 0;
}

int ServedDirectory::openFile(const std::vector<std::string>& names, OpenedFile& file) const
{
    if (names.empty()) {
        return ENOENT;
    }
    int at = static_cast<int>(handle_);
    int owned = -1;  // a directory opened on the way down
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int next =
            openat(at, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            if (owned >= 0) {
                ::close(owned);
            }
            return error;
        }
        if (owned >= 0) {
            ::close(owned);
        }
        owned = next;
        at = next;
    }
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer.
    const int fd =
        openat(at, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    if (owned >= 0) {
        ::close(owned);
    }
    if (fd < 0) {
        return error;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return closeKeepingErrno(fd);
    }
    file.close();
    file.handle_ = fd;
    file.regular_ = S_ISREG(status.st_mode);
    file.identity_.device = static_cast<std::uint64_t>(status.st_dev);
    file.identity_.inode = static_cast<std::uint64_t>(status.st_ino);
    file.identity_.size = static_cast<std::uint64_t>(status.st_size);
    file.identity_.modifiedNs = nanoseconds(status.st_mtim);
    file.identity_.changedNs = nanoseconds(status.st_ctim);
    return 0;
}
