// What the next run does with what it finds beside the files: markers
// another user planted, the leftovers of a run that failed or was killed at
// any step (its repair included), locks it cannot take or that the file
// system lacks, and what the replacement promises about groups, the order
// of its syncs and the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/faults.h"
#include "e2e/tracing.h"

namespace {

using namespace testing_support;

std::string strayMessage(const std::string& name, const std::string& what)
{
    return "Le fichier \"" + name +
           "\" n'a pas \xE9t\xE9 laiss\xE9 par sunpath pour cet utilisateur (" + what +
           ") : il n'est ni utilis\xE9 ni supprim\xE9, et aucun fichier n'a \xE9t\xE9 modifi\xE9. "
           "S'il n'a rien \xE0 faire l\xE0, supprimez-le, puis recommencez.\r\n";
}

const char kBothFiles[] =
    "Les fichiers \"Sun_path.txt\" et \"Sun_path.wrl\" n'ont pas pu \xEAtre \xE9"
    "crits : ";

// Everything in a directory, as a run may leave it: each name with its bytes,
// and which names are one file.
struct Snapshot {
    std::vector<std::pair<std::string, std::string>> files;  // name and bytes
    std::vector<std::pair<std::string, std::string>> links;  // second name, and the first

    bool operator<(const Snapshot& other) const
    {
        return std::tie(files, links) < std::tie(other.files, other.links);
    }
};

Snapshot snapshotOf(const std::filesystem::path& directory)
{
    Snapshot snapshot;
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (const std::string& name : namesIn(directory)) {
        struct stat status {};
        lstat((directory / name).c_str(), &status);
        const auto [at, first] = seen.emplace(std::make_pair(status.st_dev, status.st_ino), name);
        if (!first) {
            snapshot.links.emplace_back(name, at->second);
        } else if (S_ISREG(status.st_mode)) {
            snapshot.files.emplace_back(name, readFile(directory / name));
        } else {
            // Never opened: what it is stands for what it holds.
            snapshot.files.emplace_back(
                name, "<not a file, mode " + std::to_string(status.st_mode) + ">");
        }
    }
    return snapshot;
}

void restore(const std::filesystem::path& directory, const Snapshot& snapshot)
{
    std::filesystem::remove_all(directory);
    std::filesystem::create_directory(directory);
    for (const auto& [name, bytes] : snapshot.files) {
        writeFile(directory / name, bytes);
    }
    for (const auto& [link, file] : snapshot.links) {
        std::filesystem::create_hard_link(directory / file, directory / link);
    }
}

class Recovery : public Interrupted {
protected:
    // A run that repairs the directory, then fails to write its own files
    // (a file size limit), so that only the repair shows.
    Launch repairingRun() const
    {
        Launch next = launch(kOneDate);
        next.prepare = [] {
            const rlimit limit{100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
        return next;
    }
    void expectRepairedTo(const std::string& pair, const std::string& what) const
    {
        const Result r = runProgram(repairingRun());
        EXPECT_TRUE(r.exitedWith(1)) << what << ": status " << r.status;
        EXPECT_EQ(r.err, fileFailure("Sun_path.txt", "File too large")) << what;
        EXPECT_EQ(pairInPlace(), pair) << what;
    }
};

struct Planted {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name and bytes
    std::vector<std::string> directories;
    std::vector<std::pair<std::string, std::string>> links;  // name and target
    std::vector<std::string> fifos;
    const char* stray;    // the name the run must refuse on
    const char* strayIs;  // what the message says stands there, before its owner
};

// In a shared sticky directory (as /tmp or a class share), markers that
// another user made are never acted on, whoever the victim is: an ordinary
// user, or root, who may rename over anything.
TEST_F(Recovery, AnotherUsersMarkersAreNeverActedOn)
{
    if (geteuid() != 0 || getpwnam("nobody") == nullptr) {
        GTEST_SKIP() << "needs root and the user 'nobody', to plant files as another user";
    }
    const std::string theirs = "another user's text\r\n";
    const Planted cases[] = {
        {"empty markers that would delete the files",
         {{".Sun_path.txt.none", ""}, {".Sun_path.wrl.none", ""}, {".Sun_path.txt.new", ""}},
         {},
         {},
         {},
         ".Sun_path.txt.new",
         "c'est un fichier"},
        {"a lone marker of absence",
         {{".Sun_path.txt.none", ""}},
         {},
         {},
         {},
         ".Sun_path.txt.none",
         "c'est un fichier"},
        {"a committed pair to install",
         {{".Sun_path.txt.new", theirs}, {".Sun_path.wrl.new", theirs}, {".Sun_path.commit", ""}},
         {},
         {},
         {},
         ".Sun_path.commit",
         "c'est un fichier"},
        {"a second name to put back, a directory for a scratch",
         {{".Sun_path.txt.old", theirs}},
         {".Sun_path.wrl.new"},
         {},
         {},
         ".Sun_path.txt.old",
         "c'est un fichier"},
        {"a link as the commit",
         {},
         {},
         {{".Sun_path.commit", "Sun_path.txt"}},
         {},
         ".Sun_path.commit",
         "c'est un lien symbolique"},
        {"a FIFO as a scratch",
         {},
         {},
         {},
         {".Sun_path.wrl.new"},
         ".Sun_path.wrl.new",
         "ce n'est pas un fichier ordinaire"},
        {"a directory as the lock file",
         {},
         {".Sun_path.lock"},
         {},
         {},
         ".Sun_path.lock",
         "c'est un r\xE9pertoire"},
        {"a lock file of theirs that the victim cannot open",
         {{".Sun_path.lock", ""}},
         {},
         {},
         {},
         ".Sun_path.lock",
         "c'est un fichier"},
    };
    const passwd* nobody = getpwnam("nobody");
    for (const bool victimIsRoot : {false, true}) {
        for (const Planted& c : cases) {
            const std::string what =
                std::string(c.what) + (victimIsRoot ? ", root's run" : ", a user's run");
            std::filesystem::remove_all(work_);
            std::filesystem::create_directory(work_);
            writeEarlierFiles();
            Launch l = launch(kOneDate);
            if (!victimIsRoot) {
                ASSERT_TRUE(runAsNobody(l));
            }
            // The planter is the other one of the two.
            const uid_t planter = victimIsRoot ? nobody->pw_uid : 0;
            ASSERT_EQ(chown(work_.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(work_.c_str(), 01777), 0);
            for (const auto& [name, bytes] : c.files) {
                writeFile(work_ / name, bytes);
                chmod((work_ / name).c_str(), 0600);
            }
            for (const std::string& name : c.directories) {
                std::filesystem::create_directory(work_ / name);
            }
            for (const auto& [name, target] : c.links) {
                std::filesystem::create_symlink(target, work_ / name);
            }
            for (const std::string& name : c.fifos) {
                ASSERT_EQ(mkfifo((work_ / name).c_str(), 0666), 0);
            }
            std::set<std::string> planted;
            for (const std::string& name : namesIn(work_)) {
                if (name.rfind(".Sun_path", 0) == 0) {
                    ASSERT_EQ(lchown((work_ / name).c_str(), planter, planter), 0);
                    planted.insert(name);
                }
            }
            const Snapshot before = snapshotOf(work_);
            const Result r = runProgram(l);
            ASSERT_NE(r.status, 121) << "could not switch to the user 'nobody'";
            EXPECT_TRUE(r.exitedWith(1)) << what << ": status " << r.status;
            const std::string owner = victimIsRoot ? "nobody" : "root";
            EXPECT_EQ(r.err,
                      strayMessage(c.stray, std::string(c.strayIs) +
                                                " ; il appartient \xE0 l'utilisateur " + owner))
                << what;
            EXPECT_EQ(r.out, fixture("lat45_june21.stdout")) << what;
            EXPECT_EQ(readFile(work_ / "Sun_path.txt"), kEarlierListing) << what;
            EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), kEarlierScene) << what;
            EXPECT_EQ(snapshotOf(work_).files, before.files) << what;
        }
    }
}

// The commit's order, as the system sees it: both scratches forced to the
// disk before the commit is recorded, the directory synced after the commit
// and before any rename, and again after the last rename, before the commit
// goes.
TEST_F(Recovery, TheSyncsComeInTheOrderThatAPowerCutNeeds)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeEarlierFiles();
    const std::filesystem::path trace = dir_ / "trace";
    const Result r = runProgram(
        traced(launch(kOneDate),
               {"-y", "-o", trace.string(), "-e",
                "trace=openat,fdatasync,fsync,rename,renameat,renameat2,unlink,unlinkat"}));
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    // Each step as "call name", the name being what the call worked on.
    std::vector<std::string> steps;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find('(');
        if (open == std::string::npos) {
            continue;
        }
        const std::string call = line.substr(0, open);
        std::string subject;
        if (call == "fdatasync" || call == "fsync") {
            // fsync(4</path/to/work/.Sun_path.txt.new>)
            const std::size_t from = line.find('<');
            subject = std::filesystem::path(line.substr(from + 1, line.find('>') - from - 1))
                          .filename()
                          .string();
        } else {
            const std::size_t quote = line.find('"');
            if (quote == std::string::npos) {
                continue;
            }
            subject = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        }
        steps.push_back(call + " " + subject);
    }
    const auto at = [&](const std::string& step, std::size_t from = 0) {
        for (std::size_t i = from; i < steps.size(); ++i) {
            if (steps[i] == step) {
                return i;
            }
        }
        ADD_FAILURE() << "no " << step << " after step " << from;
        return steps.size();
    };
    const std::size_t commit = at("openat .Sun_path.commit");
    EXPECT_LT(at("fdatasync .Sun_path.txt.new"), commit);
    EXPECT_LT(at("fdatasync .Sun_path.wrl.new"), commit);
    const std::size_t synced = at("fsync work", commit);
    EXPECT_LT(synced, at("rename .Sun_path.txt.new"));
    const std::size_t lastRename = at("rename .Sun_path.wrl.new");
    const std::size_t syncedAgain = at("fsync work", lastRename);
    EXPECT_LT(syncedAgain, at("unlink .Sun_path.commit", lastRename));
}

// The first rename fails: nothing is replaced, and the second name the run
// gave the listing, which is the listing itself, goes with it. A later edit
// of the listing (an editor writes a new file over it) then survives the
// next failing run.
TEST_F(Recovery, AFailedFirstRenameLeavesNothingToUndoALaterEdit)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeEarlierFiles();
    const Launch failing =
        traced(launch(kOneDate), {"-o", "/dev/null", "-e", "inject=rename:error=EPERM:when=1"});
    Result r = runProgram(failing);
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.err, fileFailure("Sun_path.txt", "Operation not permitted"));
    expectEarlierFiles("first rename refused");

    writeFile(dir_ / "edited", "edited by hand\r\n");
    std::filesystem::rename(dir_ / "edited", work_ / "Sun_path.txt");
    r = runProgram(failing);
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(readFile(work_ / "Sun_path.txt"), "edited by hand\r\n");
    EXPECT_EQ(namesIn(work_), kBothNames);
}

// Both files are in place but a second name cannot be removed: the run says
// so and fails, keeping its commit, so that the next run finishes the
// cleaning instead of taking one file back.
TEST_F(Recovery, ACleaningThatFailsIsToldAndFinishedByTheNextRun)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeEarlierFiles();
    const Result r = runProgram(
        traced(launch(kOneDate), {"-o", "/dev/null", "-e", "inject=unlink:error=EIO:when=1"}));
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.err,
              "Le fichier cach\xE9 \".Sun_path.txt.old\" n'a pas pu \xEAtre supprim\xE9 : "
              "Input/output error ; la prochaine ex\xE9"
              "cution dans ce r\xE9pertoire le supprimera.\r\n");
    EXPECT_EQ(r.out, fixture("lat45_june21.stdout"));
    const std::vector<std::string> left = {".Sun_path.commit", ".Sun_path.txt.old", "Sun_path.txt",
                                           "Sun_path.wrl"};
    EXPECT_EQ(namesIn(work_), left);
    expectRepairedTo("lat45_june21", "cleaning finished by the next run");
}

// A killed run's commit is recorded, with no second name (no hard links);
// the next run's roll-forward is refused by the file system: it keeps the
// commit and the scene's scratch and says so, and the run after completes
// the pair, never a listing of one run with the scene of another.
TEST_F(Recovery, ARefusedRollForwardKeepsTheCommittedPairForTheNextRun)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeOnePair();
    const Result killed =
        runProgram(traced(launch(kTwoDates), {"-o", "/dev/null", "-e", "inject=linkat:error=EPERM",
                                              "-e", "inject=rename:signal=KILL:when=2"}));
    ASSERT_TRUE(killed.killedBy(SIGKILL)) << killed.status;
    const std::vector<std::string> halfway = {".Sun_path.commit", ".Sun_path.wrl.new",
                                              "Sun_path.txt", "Sun_path.wrl"};
    ASSERT_EQ(namesIn(work_), halfway);

    const Result refused = runProgram(
        traced(launch(kOneDate), {"-o", "/dev/null", "-e", "inject=rename:error=EPERM"}));
    EXPECT_TRUE(refused.exitedWith(1)) << refused.status;
    EXPECT_EQ(refused.err,
              "Une ex\xE9"
              "cution interrompue de sunpath a laiss\xE9 des fichiers \xE0 remettre en ordre, et "
              "\"Sun_path.wrl\" n'a pas pu l'\xEAtre : Operation not permitted ; cette ex\xE9"
              "cution n'a rien \xE9"
              "crit, la prochaine reprendra la remise en ordre.\r\n");
    EXPECT_EQ(namesIn(work_), halfway);
    expectRepairedTo("lat45_two_dates", "completed after a refused roll-forward");
}

// A run killed at any step leaves a state; a second run killed at any step
// of its repair of that state leaves another; the third run still ends with
// one run's pair, on a file system with hard links and on one without.
TEST_F(Recovery, AKillDuringTheRepairAtAnyStepStillEndsInOnePair)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const bool hardLinks : {true, false}) {
        const std::vector<std::string> noLinks =
            hardLinks ? std::vector<std::string>{}
                      : std::vector<std::string>{"-e", "inject=linkat:error=EPERM"};
        const auto withLinks = [&noLinks](std::vector<std::string> options) {
            options.insert(options.end(), noLinks.begin(), noLinks.end());
            return options;
        };
        // Every state a killed run may leave that needs a repair.
        writeOnePair();
        std::set<Snapshot> states;
        for (const auto& [call, count] : callsOf(launch(kTwoDates), dir_ / "trace")) {
            for (int n = 1; n <= count && call != "execve"; ++n) {
                writeOnePair();
                runProgram(traced(
                    launch(kTwoDates),
                    withLinks({"-o", "/dev/null", "-e",
                               "inject=" + call + ":signal=KILL:when=" + std::to_string(n)})));
                if (namesIn(work_) != kBothNames) {
                    states.insert(snapshotOf(work_));
                }
            }
        }
        EXPECT_GE(states.size(), 4U) << "hard links: " << hardLinks;
        for (const Snapshot& state : states) {
            restore(work_, state);
            std::map<std::string, int> repairCalls;
            {
                const std::filesystem::path trace = dir_ / "repair-trace";
                runProgram(traced(repairingRun(), {"-e", kTracedCalls, "-o", trace.string()}));
                std::ifstream lines(trace);
                for (std::string line; std::getline(lines, line);) {
                    const std::size_t open = line.find('(');
                    if (open != std::string::npos && line.compare(0, 3, "+++") != 0 &&
                        line.compare(0, 6, "execve") != 0) {
                        ++repairCalls[line.substr(0, open)];
                    }
                }
            }
            for (const auto& [call, count] : repairCalls) {
                for (int n = 1; n <= count; ++n) {
                    const std::string what = std::string(hardLinks ? "" : "no hard links, ") +
                                             "repair killed at " + call + " #" + std::to_string(n);
                    restore(work_, state);
                    runProgram(traced(repairingRun(), {"-o", "/dev/null", "-e",
                                                       "inject=" + call + ":signal=KILL:when=" +
                                                           std::to_string(n)}));
                    const Result r = runProgram(repairingRun());
                    EXPECT_TRUE(r.exitedWith(1)) << what << ": " << r.err;
                    const std::string pair = pairInPlace();
                    EXPECT_TRUE(pair == "lat45_june21" || pair == "lat45_two_dates")
                        << what << ": " << pair;
                }
            }
        }
    }
}

// A lock file that exists but cannot be opened is never skipped: the run
// waits for it as for any lock, then gives up naming it.
TEST_F(Recovery, ALockFileThatCannotBeOpenedIsWaitedForNotSkipped)
{
    writeEarlierFiles();
    Launch l = launch(kOneDate);
    if (geteuid() == 0 && !runAsNobody(l)) {
        GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
    }
    writeFile(work_ / ".Sun_path.lock", "");
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_EQ(chown((work_ / ".Sun_path.lock").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(chmod((work_ / ".Sun_path.lock").c_str(), 0), 0);
    const Result r = runProgram(l);
    ASSERT_NE(r.status, 121) << "could not switch to the user 'nobody'";
    EXPECT_TRUE(r.exitedWith(1)) << r.status;
    EXPECT_EQ(r.err, std::string(kBothFiles) +
                         "le fichier de verrou \".Sun_path.lock\" n'a pas pu \xEAtre ouvert "
                         "pendant 10 secondes (Permission denied) ; aucun fichier n'a \xE9t\xE9 "
                         "modifi\xE9.\r\n");
    EXPECT_EQ(readFile(work_ / "Sun_path.txt"), kEarlierListing);
    EXPECT_EQ(readFile(work_ / "Sun_path.wrl"), kEarlierScene);
}

// Where the file system offers no lock (flock fails with ENOLCK, as on some
// network file systems), runs take turns on a lock file made by an exclusive
// create; one that stays (here, its run is stopped; after a kill, by hand)
// is waited for, then named with how to clear it.
TEST_F(Recovery, WithoutLocksRunsTakeTurnsOnAFileMadeOnlyIfAbsent)
{
    if (const std::string why = whyNotTraced(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> noLocks = {"-o", "/dev/null", "-e", "inject=flock:error=ENOLCK"};
    writeEarlierFiles();
    EXPECT_TRUE(runProgram(traced(launch(kOneDate), noLocks)).exitedWith(0));
    expectFilesOf("lat45_june21", "a run without locks");

    writeEarlierFiles();
    Reaper reaper;
    Started first(traced(launch(kTwoDates), {"-o", "/dev/null", "-e", "inject=flock:error=ENOLCK",
                                             "-e", "inject=rename:signal=STOP:when=1"}));
    pid_t program = -1;
    ASSERT_TRUE(waitUntil([&] {
        program = childOf(first.pid());
        return program > 0 && std::filesystem::exists(work_ / ".Sun_path.commit") &&
               !std::filesystem::exists(work_ / ".Sun_path.txt.new");
    }));
    reaper.watch(program);
    EXPECT_TRUE(std::filesystem::exists(work_ / ".Sun_path.locked"));
    const Result second = runProgram(traced(launch(kOneDate), noLocks));
    EXPECT_TRUE(second.exitedWith(1)) << second.status;
    EXPECT_EQ(second.err,
              std::string(kBothFiles) +
                  "le fichier de verrou \".Sun_path.locked\" est l\xE0 depuis 10 secondes ; aucun "
                  "fichier n'a \xE9t\xE9 modifi\xE9. Si aucune autre ex\xE9"
                  "cution de sunpath n'\xE9"
                  "crit dans ce r\xE9pertoire, il reste d'une ex\xE9"
                  "cution interrompue : supprimez-le, puis recommencez.\r\n");
    kill(program, SIGCONT);
    EXPECT_TRUE(first.finish().exitedWith(0));
    reaper.forget();
    expectFilesOf("lat45_two_dates", "the first run, continued");
}

struct GroupCase {
    const char* what;
    bool memberOfGroup;  // the run may give a file group 2000
    gid_t group;         // the new file's group
    mode_t mode;
};

// A replaced file keeps its group where the user may give it; where not,
// the new file loses the group's rights, so that no other group gains
// access.
TEST_F(Recovery, AFileKeepsItsGroupOrLosesItsGroupRights)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the user 'nobody', to give a file another group";
    }
    const GroupCase cases[] = {
        {"a member of the group", true, 2000, 0660},
        {"not a member", false, nobody->pw_gid, 0600},
    };
    for (const GroupCase& c : cases) {
        writeEarlierFiles();
        Launch l = launch(kOneDate);
        ASSERT_TRUE(
            runAsNobody(l, c.memberOfGroup ? std::vector<gid_t>{2000} : std::vector<gid_t>{}));
        ASSERT_EQ(chown((work_ / "Sun_path.txt").c_str(), nobody->pw_uid, 2000), 0);
        ASSERT_EQ(chmod((work_ / "Sun_path.txt").c_str(), 0660), 0);
        const Result r = runProgram(l);
        EXPECT_TRUE(r.exitedWith(0)) << c.what << ": " << r.status << " " << r.err;
        struct stat status {};
        ASSERT_EQ(stat((work_ / "Sun_path.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_gid, c.group) << c.what;
        EXPECT_EQ(status.st_mode & 07777, c.mode) << c.what;
        expectFilesOf("lat45_june21", c.what);
    }
}

// The files come before the listing: with a console nobody reads yet (a
// full pipe), the run waits to write its listing with both files whole.
TEST_F(Recovery, TheFilesAreWholeBeforeTheListingIsWritten)
{
    writeEarlierFiles();
    Launch l = launch("");
    l.answeredLive = true;
    l.outFilledByTest = true;
    Started run(l);
    run.answer("45 0 1 21\n");
    ASSERT_TRUE(run.waitForOutEnding("Mois:"));
    run.fillOut();
    run.answer("6\n");
    EXPECT_TRUE(waitUntil([&] {
        return readFile(work_ / "Sun_path.txt") == fixture("lat45_june21.txt") &&
               readFile(work_ / "Sun_path.wrl") == fixture("lat45_june21.wrl");
    })) << "the files were not written while the console waited";
    EXPECT_TRUE(run.running()) << "the listing was written before the files";
    const Result r = run.finish();
    EXPECT_TRUE(r.exitedWith(0)) << r.status;
    const std::string listing = fixture("lat45_june21.txt");
    EXPECT_EQ(r.out.substr(r.out.size() - listing.size()), listing);
    expectFilesOf("lat45_june21", "console read late");
}

}  // namespace
