// What only a POSIX system can put beside the files: links, FIFOs, other
// users' files, locks held by other programs, groups.
#include "system/file_replace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "processes.h"
#include "support/test_support.h"

namespace {

using testing_support::holdsDirectory;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::waitUntil;
using testing_support::WorkingDirectory;
using testing_support::writeFile;

Replacement replacement(const char* name, const std::string& bytes)
{
    return Replacement{name, bytes.data(), bytes.size()};
}

const std::string kText = "new";

ReplaceResult replaceBoth(int waitMilliseconds = kLockWaitSeconds * 1000)
{
    const Replacement files[] = {replacement("a", kText), replacement("b", kText)};
    return replaceFiles("g", files, waitMilliseconds);
}

// Everything in a directory: each name with what it is and holds.
std::string snapshot(const std::filesystem::path& directory)
{
    std::string all;
    for (const std::string& name : namesIn(directory)) {
        const std::filesystem::path path = directory / name;
        const auto status = std::filesystem::symlink_status(path);
        all += name + " " + std::to_string(static_cast<int>(status.type()));
        if (std::filesystem::is_regular_file(status)) {
            all += " " + readFile(path);
        }
        all += "\n";
    }
    return all;
}

struct StrayKindCase {
    const char* what;
    StrayKind kind;
    std::function<void(const std::filesystem::path&)> make;
};

// A hidden name that holds a link, a FIFO or another user's file was not
// made by the user's runs: the group is refused before anything is written,
// moved or removed, and the message can say what stands there.
TEST(ReplaceFilesPosix, RefusesEveryMarkerItDidNotMake)
{
    std::vector<StrayKindCase> kinds = {
        {"symbolic link", StrayKind::link,
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("a", p); }},
        {"FIFO", StrayKind::other,
         [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
    };
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr) {
        const uid_t uid = nobody->pw_uid;
        kinds.push_back({"another user's file", StrayKind::file, [uid](const auto& p) {
                             writeFile(p, "");
                             ASSERT_EQ(chown(p.c_str(), uid, static_cast<gid_t>(-1)), 0);
                         }});
    }
    const char* markers[] = {".g.commit", ".a.new", ".a.old", ".a.none",
                             ".b.new",    ".b.old", ".g.lock"};
    for (const StrayKindCase& kind : kinds) {
        for (const char* marker : markers) {
            const std::string what = std::string(kind.what) + " at " + marker;
            TempDir dir;
            WorkingDirectory cwd(dir.path());
            writeFile(dir / "a", "old a");
            writeFile(dir / "b", "old b");
            // A leftover of the user's own beside it, which a repair would act on.
            writeFile(dir / (std::string(marker) == ".b.new" ? ".a.new" : ".b.new"), "new");
            kind.make(dir / marker);
            const std::string before = snapshot(dir.path());
            const ReplaceResult result = replaceBoth();
            EXPECT_EQ(result.outcome, ReplaceOutcome::stray) << what;
            EXPECT_STREQ(result.name, marker) << what;
            EXPECT_EQ(result.stray, kind.kind) << what;
            EXPECT_EQ(std::string(result.owner) == "nobody", kind.kind == StrayKind::file)
                << what << ": " << result.owner;
            EXPECT_EQ(snapshot(dir.path()), before) << what;
        }
    }
}

// Holds a lock that runs take, as any program may: on the directory, or on
// the lock file.
class Holder {
public:
    explicit Holder(const std::filesystem::path& path)
        : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~Holder() { close(fd_); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    int fd_;
};

// Where the lock file exists, every run takes both locks, so that a run
// that could not open the directory (and locks only the file) and one that
// could (and locks the directory too) never write at once.
TEST(ReplaceFilesPosix, WaitsForEitherLockAndGivesUpUntouched)
{
    struct Case {
        const char* what;
        bool lockFile;     // the lock file exists
        bool holdsFolder;  // another program holds the directory's lock
        bool holdsFile;    // another program holds the lock file's
    };
    const Case cases[] = {
        {"directory held, no lock file", false, true, false},
        {"directory held, lock file there", true, true, false},
        {"only the lock file held", true, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        writeFile(dir / "a", "old a");
        if (c.lockFile) {
            writeFile(dir / ".g.lock", "");
        }
        const std::string before = snapshot(dir.path());
        {
            std::unique_ptr<Holder> folder;
            std::unique_ptr<Holder> file;
            if (c.holdsFolder) {
                folder = std::make_unique<Holder>(dir.path());
            }
            if (c.holdsFile) {
                file = std::make_unique<Holder>(dir / ".g.lock");
            }
            const ReplaceResult busy = replaceBoth(100);
            EXPECT_EQ(busy.outcome, ReplaceOutcome::busy) << c.what;
            EXPECT_STREQ(busy.name, "") << c.what;
            EXPECT_EQ(snapshot(dir.path()), before) << c.what;
        }
        EXPECT_EQ(replaceBoth(100).outcome, ReplaceOutcome::replaced) << c.what;
        EXPECT_EQ(readFile(dir / "a"), kText) << c.what;
    }
}

// Signals act at once while a run waits for the lock: Ctrl-C ends a wait
// that would otherwise last an hour, with the lock still held elsewhere and
// nothing written.
TEST(ReplaceFilesPosix, CtrlCEndsTheWaitForTheLock)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    Holder folder(dir.path());
    const pid_t waiting = fork();
    ASSERT_GE(waiting, 0);
    if (waiting == 0) {
        signal(SIGINT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        (void)replaceBoth(3600 * 1000);
        _exit(0);
    }
    EXPECT_TRUE(waitUntil([&] { return holdsDirectory(waiting, dir.path()); }))
        << "the run never tried the lock";
    kill(waiting, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(waiting, &status, 0), waiting);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a"});
}

// A file keeps its group where the user may give it (root may give any);
// the lock file, left by a run that could not read the directory, stays.
TEST(ReplaceFilesPosix, AFileKeepsItsGroupAndMode)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a file a group of another";
    }
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    ASSERT_EQ(chown((dir / "a").c_str(), static_cast<uid_t>(-1), 2000), 0);
    ASSERT_EQ(chmod((dir / "a").c_str(), 0660), 0);
    EXPECT_EQ(replaceBoth().outcome, ReplaceOutcome::replaced);
    struct stat status {};
    ASSERT_EQ(stat((dir / "a").c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, 2000U);
    EXPECT_EQ(status.st_mode & 07777, 0660U);
}

}  // namespace
