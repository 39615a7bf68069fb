// Runs that are killed, stopped or held up while they replace the files, and
// runs side by side: whatever happens, the two files always come from one
// run once the next run has reached its writing step, and no scratch file
// stays. A tracer (Debian's strace) stops a run at each of its system calls
// in turn, so every step is met; a run under an emulator cannot be traced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults.h"

namespace {

using namespace testing_support;

const std::string kDirectoryBusy =
    "Les fichiers \"Sun_path.txt\" et \"Sun_path.wrl\" n'ont pas pu \xEAtre \xE9"
    "crits : un autre programme (une autre ex\xE9"
    "cution de sunpath ?) verrouille ce r\xE9pertoire depuis 10 secondes ; aucun fichier n'a "
    "\xE9t\xE9 modifi\xE9.\r\n";

// The system calls a run makes on its files and its console.
const char kTracedCalls[] = "trace=%file,write,close,fchmod,flock";

// strace from the PATH, or empty.
std::string strace()
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / "strace";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

// Why a run cannot be traced here, or empty.
std::string whyNotTraced()
{
    if (std::string(SUNPATH_RUNNER).size() > 0) {
        return "the program runs under an emulator, whose system calls are not its own";
    }
    if (strace().empty()) {
        return "strace is missing (apt-get install strace)";
    }
    return "";
}

// The same launch, under strace with the given options.
Launch traced(Launch l, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"-qq"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(l.binary);
    arguments.insert(arguments.end(), l.arguments.begin(), l.arguments.end());
    l.arguments = arguments;
    l.binary = strace();
    // LeakSanitizer cannot look for leaks in a traced process.
    l.prepare = [previous = l.prepare] {
        if (previous) {
            previous();
        }
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    };
    return l;
}

// Holds the lock that runs take on a directory, as any program may.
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

class Interrupted : public Faults {
protected:
    // The two pairs a directory may hold after a run was killed: the one
    // before it, or the killed run's own.
    void writeOnePair() const
    {
        writeFile(work_ / "Sun_path.txt", fixture("lat45_june21.txt"));
        writeFile(work_ / "Sun_path.wrl", fixture("lat45_june21.wrl"));
    }
    // Which pair the directory holds, and nothing else beside it.
    std::string pairInPlace() const
    {
        if (namesIn(work_) != kBothNames) {
            return "other names in the directory";
        }
        const std::string listing = readFile(work_ / "Sun_path.txt");
        const std::string scene = readFile(work_ / "Sun_path.wrl");
        for (const char* pair : {"lat45_june21", "lat45_two_dates"}) {
            const std::string name = pair;
            if (listing == fixture(name + ".txt") && scene == fixture(name + ".wrl")) {
                return name;
            }
        }
        return "a mixed pair";
    }
    // A run while the lock is held elsewhere waits a while, then gives up,
    // saying so.
    void expectRunGivesUpWaiting(const std::string& what) const
    {
        Launch l = launch(kOneDate);
        l.timeoutSeconds = 60;
        const Result r = runProgram(l);
        EXPECT_FALSE(r.timedOut) << what << ": the run waited for ever";
        EXPECT_TRUE(r.exitedWith(1)) << what << ": status " << r.status;
        EXPECT_EQ(r.err, kDirectoryBusy) << what;
    }
};

// The system calls of a whole run, in order, by name.
std::map<std::string, int> callsOf(const Launch& run, const std::filesystem::path& trace)
{
    const Result r = runProgram(traced(run, {"-e", kTracedCalls, "-o", trace.string()}));
    EXPECT_TRUE(r.exitedWith(0)) << "the traced run failed: " << r.err;
    std::map<std::string, int> calls;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find('(');
        if (open != std::string::npos && line.compare(0, 3, "+++") != 0) {
            ++calls[line.substr(0, open)];
        }
    }
    return calls;
}

TEST_F(Interrupted, AKillAtAnyStepLeavesAPairThatTheNextRunRepairs)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeOnePair();
    const std::map<std::string, int> calls = callsOf(launch(kTwoDates), dir_ / "trace");
    for (const char* step : {"openat", "write", "close", "linkat", "rename", "unlink", "flock"}) {
        EXPECT_GT(calls.count(step), 0U) << "a run makes no " << step;
    }
    std::map<std::string, int> endings;
    for (const auto& [call, count] : calls) {
        if (call == "execve") {
            continue;  // the tracer starts the program with it, before any injection
        }
        for (int n = 1; n <= count; ++n) {
            const std::string what = call + " #" + std::to_string(n);
            writeOnePair();
            const Result killed = runProgram(traced(
                launch(kTwoDates), {"-o", "/dev/null", "-e",
                                    "inject=" + call + ":signal=KILL:when=" + std::to_string(n)}));
            EXPECT_TRUE(killed.killedBy(SIGKILL)) << what << ": status " << killed.status;
            // The next run repairs the directory, then fails to write its own.
            Launch next = launch(kOneDate);
            next.prepare = [] {
                const rlimit limit{100, 100};
                setrlimit(RLIMIT_FSIZE, &limit);
            };
            const Result failed = runProgram(next);
            EXPECT_TRUE(failed.exitedWith(1)) << what << ": status " << failed.status;
            EXPECT_EQ(failed.err, fileFailure("Sun_path.txt", "File too large")) << what;
            const std::string pair = pairInPlace();
            EXPECT_TRUE(pair == "lat45_june21" || pair == "lat45_two_dates")
                << what << ": " << pair;
            ++endings[pair];
        }
    }
    // Kills before the commit leave the earlier pair, kills after it the new.
    EXPECT_GT(endings["lat45_june21"], 0);
    EXPECT_GT(endings["lat45_two_dates"], 0);
}

// Bit of a signal in the masks of /proc/PID/status.
bool signalInMask(const std::string& status, const std::string& mask, int signal)
{
    const std::size_t at = status.find(mask + ":\t");
    if (at == std::string::npos) {
        return false;
    }
    const unsigned long long bits =
        std::stoull(status.substr(at + mask.size() + 2, 16), nullptr, 16);
    return ((bits >> (signal - 1)) & 1U) != 0;
}

// The program's process under a tracer: the tracer's only child.
pid_t childOf(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid;
        std::string name;
        std::string state;
        pid_t ppid = 0;
        if (stat >> pid >> name >> state >> ppid && ppid == parent) {
            return static_cast<pid_t>(std::stoi(pid));
        }
    }
    return -1;
}

TEST_F(Interrupted, StopSignalsWaitUntilTheFilesAreInPlace)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Sent as the first file is being replaced, each ends the run only once
    // both files are in place.
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        writeEarlierFiles();
        const Result r = runProgram(traced(
            launch(kOneDate),
            {"-o", "/dev/null", "-e", "inject=rename:signal=" + std::to_string(stop) + ":when=1"}));
        EXPECT_TRUE(r.killedBy(stop)) << stop << " status " << r.status;
        expectFilesOf("lat45_june21", "signal " + std::to_string(stop));
    }

    // Held at that moment: Ctrl-C, Ctrl-Z, SIGTERM and SIGHUP wait, and a
    // file size limit fails a write instead of ending the run.
    writeEarlierFiles();
    Started run(traced(launch(kOneDate),
                       {"-o", "/dev/null", "-e", "inject=rename:delay_enter=1500000:when=1"}));
    // The commit is recorded just before that rename, however slow the start.
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(work_ / ".Sun_path.commit");
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string status =
        readFile(std::filesystem::path("/proc") / std::to_string(childOf(run.pid())) / "status");
    for (const int held : {SIGINT, SIGTSTP, SIGTERM, SIGHUP}) {
        EXPECT_TRUE(signalInMask(status, "SigBlk", held)) << held << "\n" << status;
    }
    EXPECT_TRUE(signalInMask(status, "SigIgn", SIGXFSZ)) << status;
    EXPECT_TRUE(run.finish().exitedWith(0));
    expectFilesOf("lat45_june21", "held signals");
}

TEST_F(Interrupted, ASecondReplacementThatFailsPutsTheFirstBack)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeEarlierFiles();
    Result r = runProgram(
        traced(launch(kOneDate), {"-o", "/dev/null", "-e", "inject=rename:error=EPERM:when=2"}));
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.err, fileFailure("Sun_path.wrl", "Operation not permitted"));
    expectEarlierFiles("second rename refused");

    // Where the first file could not be kept under a second name, the run
    // says that it is replaced all the same.
    r = runProgram(traced(launch(kOneDate), {"-o", "/dev/null", "-e", "inject=linkat:error=EPERM",
                                             "-e", "inject=rename:error=EPERM:when=2"}));
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.err,
              "Le fichier \"Sun_path.wrl\" n'a pas pu \xEAtre \xE9"
              "crit : Operation not permitted ; le fichier remplac\xE9 avant lui n'a pas pu "
              "\xEAtre remis en \xE9tat.\r\n");
    EXPECT_EQ(readFile(work_ / "Sun_path.txt"), fixture("lat45_june21.txt"));
    EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), kEarlierScene);
    EXPECT_EQ(namesIn(work_), kBothNames);
}

// Any program that can read the directory can hold its lock: the next run
// gives up after a while, and Ctrl-C ends its wait at once.
TEST_F(Interrupted, ALockHeldTooLongIsWaitedForAWhileOnly)
{
    writeEarlierFiles();
    HeldLock lock(work_);
    expectRunGivesUpWaiting("lock held");
    expectEarlierFiles("lock held");

    Launch l = launch(kOneDate);
    l.answeredLive = true;
    Started waiting(l);
    waiting.answer(kOneDate);
    ASSERT_TRUE(waiting.waitForOutEnding("Mois:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(waiting.pid(), SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const Result interrupted = waiting.finish();
    EXPECT_TRUE(interrupted.killedBy(SIGINT)) << interrupted.status;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    expectEarlierFiles("Ctrl-C while waiting");
}

// A run stopped (SIGSTOP cannot be held) between its two replacements keeps
// the lock: the next run gives up after a while without touching its files,
// and the stopped run, continued, installs its own pair.
TEST_F(Interrupted, ARunStoppedHalfwayKeepsOthersOutUntilItGoesOn)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeEarlierFiles();
    Started stopped(
        traced(launch(kTwoDates), {"-o", "/dev/null", "-e", "inject=rename:signal=STOP:when=1"}));
    // The program, once stopped at that rename (the tracer's own child stops
    // too, before it becomes the program).
    pid_t program = -1;
    const auto stoppedHalfway = [&] {
        program = childOf(stopped.pid());
        std::ifstream stat(std::filesystem::path("/proc") / std::to_string(program) / "stat");
        std::string pid;
        std::string name;
        std::string state;
        // Between the two renames, where the stop holds it.
        return stat >> pid >> name >> state && name == "(sunpath)" &&
               (state == "t" || state == "T") &&
               !std::filesystem::exists(work_ / ".Sun_path.txt.new") &&
               std::filesystem::exists(work_ / ".Sun_path.wrl.new");
    };
    // Whatever fails below, the stopped program does not stay behind.
    struct Reaper {
        pid_t& pid;
        ~Reaper()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
            }
        }
    } reaper{program};
    bool halted = false;
    for (int tries = 0; tries < 1000 && !(halted = stoppedHalfway()); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(halted) << "the run never stopped at its first rename";
    const auto snapshot = [this] {
        std::string all;
        for (const std::string& name : namesIn(work_)) {
            all += name + "\n" + readFile(work_ / name) + "\n";
        }
        return all;
    };
    const std::string halfway = snapshot();
    EXPECT_NE(halfway.find("Sun_path.commit"), std::string::npos) << halfway;

    expectRunGivesUpWaiting("run stopped halfway");
    EXPECT_EQ(snapshot(), halfway) << "the waiting run touched the stopped run's files";

    kill(program, SIGCONT);
    EXPECT_TRUE(stopped.finish().exitedWith(0));
    program = -1;
    expectFilesOf("lat45_two_dates", "continued after a stop");
}

TEST_F(Interrupted, TwoRunsAtOnceLeaveBothFilesOfOneOfThem)
{
    writeEarlierFiles();
    HeldLock lock(work_);
    Started first(launch(kOneDate));
    Started second(launch(kTwoDates));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.release();
    EXPECT_TRUE(first.finish().exitedWith(0));
    EXPECT_TRUE(second.finish().exitedWith(0));
    const std::string pair = pairInPlace();
    EXPECT_TRUE(pair == "lat45_june21" || pair == "lat45_two_dates") << pair;
}

// Where the directory cannot be opened for reading, the runs take turns on a
// hidden lock file, created once and left in place.
TEST_F(Interrupted, RunsInADirectoryNobodyCanReadTakeTurnsAllTheSame)
{
    std::vector<Launch> runs = {launch(kOneDate), launch(kTwoDates), launch(kOneDate),
                                launch(kTwoDates)};
    for (Launch& l : runs) {
        if (geteuid() == 0 && !runAsNobody(l)) {
            GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
        }
    }
    ASSERT_EQ(chmod(work_.c_str(), 0333), 0);
    for (int batch = 0; batch < 15; ++batch) {
        std::vector<std::unique_ptr<Started>> started;
        for (const Launch& l : runs) {
            started.push_back(std::make_unique<Started>(l));
        }
        for (auto& run : started) {
            const Result r = run->finish();
            EXPECT_TRUE(r.exitedWith(0))
                << "batch " << batch << " status " << r.status << " " << r.err;
        }
        ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
        const std::vector<std::string> withLock = {".Sun_path.lock", "Sun_path.txt",
                                                   "Sun_path.wrl"};
        EXPECT_EQ(namesIn(work_), withLock) << "batch " << batch;
        const std::string listing = readFile(work_ / "Sun_path.txt");
        const std::string scene = readFile(work_ / "Sun_path.wrl");
        const bool one = listing == fixture("lat45_june21.txt");
        EXPECT_TRUE(one || listing == fixture("lat45_two_dates.txt")) << "batch " << batch;
        EXPECT_EQ(scene, fixture(one ? "lat45_june21.wrl" : "lat45_two_dates.wrl"))
            << "batch " << batch;
        ASSERT_EQ(chmod(work_.c_str(), 0333), 0);
    }
    ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
}

}  // namespace
