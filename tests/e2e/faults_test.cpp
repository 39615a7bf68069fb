// What a user's system may do to a run: a full disk, a console that fails or
// goes away, closed standard streams, odd things at the two names, a stop
// signal, a second run at the same time. Whatever happens, each file is the
// earlier one byte for byte or the new one whole, and no scratch file stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using testing_support::Launch;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::Result;
using testing_support::runProgram;
using testing_support::Started;
using testing_support::Stream;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kThreeDates = "45 0 3 21 6 21 3 21 12\n";
const std::string kOneDate = "45 0 1 21 6\n";
const std::string kEarlierListing = "an earlier listing\r\n";
const std::string kEarlierScene = "#VRML V2.0 utf8\r\n# an earlier scene\r\n";
const std::vector<std::string> kBothNames = {"Sun_path.txt", "Sun_path.wrl"};

std::string fixture(const std::string& name)
{
    return readFile(std::filesystem::path(FIXTURE_DIR) / name);
}

std::string fileFailure(const std::string& name, const std::string& reason)
{
    return "Le fichier \"" + name + "\" n'a pas pu \xEAtre \xE9" + "crit : " + reason + "\r\n";
}

class Faults : public ::testing::Test {
protected:
    Faults() { std::filesystem::create_directory(work_); }

    Launch launch(const std::string& input) const
    {
        Launch l;
        l.directory = work_;
        l.input = input;
        return l;
    }
    void writeEarlierFiles() const
    {
        writeFile(work_ / "Sun_path.txt", kEarlierListing);
        writeFile(work_ / "Sun_path.wrl", kEarlierScene);
    }
    // The earlier files are there byte for byte, and nothing else.
    void expectEarlierFiles(const std::string& what) const
    {
        EXPECT_EQ(readFile(work_ / "Sun_path.txt"), kEarlierListing) << what;
        EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), kEarlierScene) << what;
        EXPECT_EQ(namesIn(work_), kBothNames) << what;
    }
    // This run's files are there whole, and nothing else.
    void expectFilesOf(const std::string& fixtureName, const std::string& what) const
    {
        EXPECT_EQ(readFile(work_ / "Sun_path.txt"), fixture(fixtureName + ".txt")) << what;
        EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), fixture(fixtureName + ".wrl")) << what;
        EXPECT_EQ(namesIn(work_), kBothNames) << what;
    }

    TempDir dir_;
    const std::filesystem::path work_ = dir_ / "work";
};

struct SizeLimitCase {
    rlim_t limit;
    bool ignoreSignal;  // as a shell may hand SIGXFSZ on, or not
    const char* failingFile;
};

// A file size limit stands for a full disk: a scratch file fails part way.
TEST_F(Faults, AFullDiskLeavesTheEarlierFilesAndNoScratch)
{
    const SizeLimitCase cases[] = {
        {600, true, "Sun_path.wrl"},
        {600, false, "Sun_path.wrl"},
        {100, true, "Sun_path.txt"},
        {100, false, "Sun_path.txt"},
    };
    for (const SizeLimitCase& c : cases) {
        const std::string what = std::to_string(c.limit) + (c.ignoreSignal ? " ignored" : "");
        writeEarlierFiles();
        Launch l = launch(kOneDate);
        l.prepare = [c] {
            signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
            const rlimit limit{c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
        const Result r = runProgram(l);
        EXPECT_TRUE(r.exitedWith(1)) << what;
        EXPECT_EQ(r.err, fileFailure(c.failingFile, "File too large")) << what;
        EXPECT_EQ(r.out, fixture("lat45_june21.stdout")) << what;
        expectEarlierFiles(what);
    }
}

// A reader that has gone away (a pager quit, "| head" done) ends the run,
// but only once both files are whole: quietly by SIGPIPE, as Unix tools
// end, or, when the caller ignores SIGPIPE, as a failure that says why.
TEST_F(Faults, AConsoleThatGoesAwayCostsNoFile)
{
    for (const bool callerIgnoresPipes : {false, true}) {
        const std::string what = callerIgnoresPipes ? "SIGPIPE ignored" : "SIGPIPE by default";
        writeEarlierFiles();
        Launch l = launch("45 0 2 21 6 1 12\n");
        l.out = Stream::closedPipe;
        if (callerIgnoresPipes) {
            l.prepare = [] { signal(SIGPIPE, SIG_IGN); };
        }
        const Result r = runProgram(l);
        if (callerIgnoresPipes) {
            EXPECT_TRUE(r.exitedWith(1)) << what << " status " << r.status;
            EXPECT_EQ(r.err,
                      "La sortie standard n'a pas pu \xEAtre \xE9"
                      "crite : Broken pipe\r\n");
        } else {
            EXPECT_TRUE(r.killedBy(SIGPIPE)) << what << " status " << r.status;
            EXPECT_EQ(r.err, "");
        }
        expectFilesOf("lat45_two_dates", what);
    }
}

TEST_F(Faults, AFullConsoleIsAFailureAndTheFilesAreWhole)
{
    writeEarlierFiles();
    Launch l = launch(kOneDate);
    l.out = Stream::devFull;
    const Result r = runProgram(l);
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_EQ(r.err,
              "La sortie standard n'a pas pu \xEAtre \xE9"
              "crite : No space left on device\r\n");
    expectFilesOf("lat45_june21", "full console");
}

// A closed standard stream must not become one of the files.
TEST_F(Faults, ClosedStandardStreamsNeverLandInTheFiles)
{
    Launch l = launch(kOneDate);
    l.out = Stream::closed;
    Result r = runProgram(l);
    EXPECT_TRUE(r.exitedWith(0));
    expectFilesOf("lat45_june21", "stdout closed");

    // With standard error closed, a failure message goes nowhere, not into
    // a file.
    std::filesystem::remove(work_ / "Sun_path.txt");
    std::filesystem::create_directory(work_ / "Sun_path.txt");
    l.out = Stream::pipe;
    l.err = Stream::closed;
    r = runProgram(l);
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_EQ(r.out, fixture("lat45_june21.stdout"));
    EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), fixture("lat45_june21.wrl"));
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "Sun_path.txt"));
    EXPECT_EQ(namesIn(work_), kBothNames);
}

// What stands at a name is replaced, never opened or followed.
TEST_F(Faults, SpecialFilesAndLinksAtTheNamesAreReplacedNotFollowed)
{
    ASSERT_EQ(mkfifo((work_ / "Sun_path.txt").c_str(), 0644), 0);
    writeFile(dir_ / "target.wrl", "the link's target\r\n");
    std::filesystem::create_symlink(dir_ / "target.wrl", work_ / "Sun_path.wrl");
    Launch l = launch(kOneDate);
    l.timeoutSeconds = 20;
    const Result r = runProgram(l);
    ASSERT_FALSE(r.timedOut) << "the run hung on the FIFO";
    EXPECT_TRUE(r.exitedWith(0));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(work_ / "Sun_path.txt")));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(work_ / "Sun_path.wrl")));
    EXPECT_EQ(readFile(dir_ / "target.wrl"), "the link's target\r\n");
    expectFilesOf("lat45_june21", "fifo and link");

    // A link to a device on which every write fails is replaced too.
    std::filesystem::remove(work_ / "Sun_path.txt");
    std::filesystem::create_symlink("/dev/full", work_ / "Sun_path.txt");
    EXPECT_TRUE(runProgram(l).exitedWith(0));
    expectFilesOf("lat45_june21", "link to /dev/full");
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST_F(Faults, AFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    writeFile(work_ / "Sun_path.txt", kEarlierListing);
    ASSERT_EQ(chmod((work_ / "Sun_path.txt").c_str(), 0640), 0);
    Launch l = launch(kOneDate);
    l.prepare = [] { umask(002); };
    EXPECT_TRUE(runProgram(l).exitedWith(0));
    EXPECT_EQ(modeOf(work_ / "Sun_path.txt"), 0640U);
    EXPECT_EQ(modeOf(work_ / "Sun_path.wrl"), 0664U);
    expectFilesOf("lat45_june21", "modes");
}

// Refused as opening it for writing would refuse it; root may write any
// file, so the run then takes an ordinary user's identity.
TEST_F(Faults, AReadOnlyFileIsRefusedAndLeftAlone)
{
    writeEarlierFiles();
    ASSERT_EQ(chmod((work_ / "Sun_path.wrl").c_str(), 0444), 0);
    Launch l = launch(kOneDate);
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        for (const auto& path :
             {dir_.path(), work_, work_ / "Sun_path.txt", work_ / "Sun_path.wrl"}) {
            ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
        }
        l.prepare = [uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
                _exit(121);
            }
        };
        // A build under a private home (such as /root) is out of that
        // user's reach: run a copy.
        l.binary = (dir_ / "sunpath").string();
        std::filesystem::copy_file(SUNPATH_BINARY, l.binary);
        ASSERT_EQ(chmod(l.binary.c_str(), 0755), 0);
    }
    const Result r = runProgram(l);
    ASSERT_NE(r.status, 121) << "could not switch to the user 'nobody'";
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_EQ(r.err, fileFailure("Sun_path.wrl", "Permission denied"));
    expectEarlierFiles("read-only scene");
    EXPECT_EQ(modeOf(work_ / "Sun_path.wrl"), 0444U);
}

// Takes the lock that runs hold around their renames, so that runs stop at
// a known point: both scratch files written, the files not yet replaced.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& directory)
        : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Waits until the directory holds this many names.
bool waitForNames(const std::filesystem::path& directory, std::size_t count)
{
    for (int i = 0; i < 2000; ++i) {
        if (namesIn(directory).size() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(Faults, AStopSignalWhileTheFilesAreWrittenWaitsUntilTheyAreWhole)
{
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        writeEarlierFiles();
        HeldLock lock(work_);
        Started run(launch(kOneDate));
        ASSERT_TRUE(waitForNames(work_, 4)) << "the run never wrote its scratch files";
        kill(run.pid(), stop);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.release();
        const Result r = run.finish();
        EXPECT_TRUE(r.killedBy(stop)) << stop << " status " << r.status;
        expectFilesOf("lat45_june21", "signal " + std::to_string(stop));
    }
}

TEST_F(Faults, TwoRunsAtOnceLeaveBothFilesOfOneOfThem)
{
    writeEarlierFiles();
    HeldLock lock(work_);
    Started first(launch(kOneDate));
    Started second(launch("45 0 2 21 6 1 12\n"));
    ASSERT_TRUE(waitForNames(work_, 6)) << "the runs never wrote their scratch files";
    lock.release();
    EXPECT_TRUE(first.finish().exitedWith(0));
    EXPECT_TRUE(second.finish().exitedWith(0));
    const std::string listing = readFile(work_ / "Sun_path.txt");
    const std::string scene = readFile(work_ / "Sun_path.wrl");
    const bool fromFirst = listing == fixture("lat45_june21.txt");
    EXPECT_TRUE(fromFirst || listing == fixture("lat45_two_dates.txt"));
    EXPECT_EQ(scene, fixture(fromFirst ? "lat45_june21.wrl" : "lat45_two_dates.wrl"));
    EXPECT_EQ(namesIn(work_), kBothNames);
}

}  // namespace
