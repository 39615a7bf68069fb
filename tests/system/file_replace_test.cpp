#include "system/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "support/test_support.h"
#include "system/replace_steps.h"
#include "system/transient_retry.h"

namespace {

using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::WorkingDirectory;
using testing_support::writeFile;

// The names a directory holds after a replacement of the group "g": the
// files, and the private directory beside them.
std::vector<std::string> namesAfter(std::vector<std::string> names)
{
    names.push_back(".g");
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kOnlyTheLock = {"lock"};

Replacement replacement(const char* name, const std::string& bytes)
{
    return Replacement{name, bytes.data(), bytes.size()};
}

// The commit a run records for these files and their bytes.
std::string recordOf(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string record = "sunpath commit 1\n";
    for (const auto& [name, bytes] : files) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x",
                      static_cast<unsigned>(replace_steps::crc32(bytes.data(), bytes.size())));
        record += std::to_string(bytes.size()) + " " + crc + " " + name + "\n";
    }
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x\n",
                  static_cast<unsigned>(replace_steps::crc32(record.data(), record.size())));
    return record + crc;
}

TEST(ReplaceFiles, WritesEveryFileWholeAndLeavesOnlyItsLock)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    const std::string a = "new a\r\n";
    const std::string b(100000, 'b');
    const Replacement files[] = {replacement("a", a), replacement("b", b)};
    const ReplaceResult result = replaceFiles("g", files);
    EXPECT_EQ(result.outcome, ReplaceOutcome::replaced);
    EXPECT_EQ(result.problem, Problem::none);
    EXPECT_EQ(readFile(dir / "a"), a);
    EXPECT_EQ(readFile(dir / "b"), b);
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b"}));
    EXPECT_EQ(namesIn(dir / ".g"), kOnlyTheLock);
}

// One file that cannot be replaced keeps the other from being replaced, so
// the two never come from different runs.
TEST(ReplaceFiles, ReplacesNoneWhenOneCannotBe)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    std::filesystem::create_directory(dir / "b");
    const std::string text = "new";
    const Replacement files[] = {replacement("a", text), replacement("b", text)};
    const ReplaceResult result = replaceFiles("g", files);
    EXPECT_EQ(result.outcome, ReplaceOutcome::unchanged);
    EXPECT_EQ(result.problem, Problem::failed);
    EXPECT_EQ(result.subject, Subject::file);
    EXPECT_STREQ(result.name, "b");
    EXPECT_EQ(result.error.kind, ErrorKind::isDirectory);
    EXPECT_TRUE(testing_support::isDirectoryReason(describeError(result.error).text));
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b"}));
    EXPECT_EQ(namesIn(dir / ".g"), kOnlyTheLock);
}

TEST(ReplaceFiles, RefusesACountItCannotHold)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    const std::string text = "new";
    const Replacement files[] = {replacement("a", text), replacement("b", text),
                                 replacement("c", text), replacement("d", text),
                                 replacement("e", text)};
    for (const std::size_t count : {std::size_t{0}, kMaxGroupFiles + 1}) {
        const ReplaceResult result = replaceFileGroup("g", files, count, 0);
        EXPECT_EQ(result.outcome, ReplaceOutcome::unchanged) << count;
        EXPECT_EQ(result.error.kind, ErrorKind::invalid) << count;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << count;
    }
}

// An error the program finds itself is described in the system's words for
// its kind, never as another of the system's codes with the same number.
TEST(ReplaceFiles, AnErrorOfTheProgramsOwnIsDescribedByItsKind)
{
    const std::string tooLong = describeError({ErrorKind::nameTooLong, 0}).text;
    EXPECT_FALSE(tooLong.empty());
    for (const int code : {36, 38, 63, 206}) {
        if (describeError({ErrorKind::other, code}).text != tooLong) {
            continue;
        }
        // The one code of this system that means it.
        EXPECT_TRUE(code == 36 || code == 206) << code << ": " << tooLong;
    }
    EXPECT_NE(std::string(describeError({ErrorKind::invalid, 0}).text), tooLong);
}

// What a killed run left in the private directory, and what the files must
// be once the next run has repaired it.
struct Leftover {
    const char* state;
    std::vector<std::pair<std::string, std::string>> files;   // the current directory's
    std::vector<std::pair<std::string, std::string>> hidden;  // the private directory's
    const char* a;                                            // null: absent
    const char* b;
};

const std::string kCommit = recordOf({{"a", "new a"}, {"b", "new b"}});

void lay(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
         const std::vector<std::pair<std::string, std::string>>& hidden)
{
    std::filesystem::create_directory(dir / ".g");
    std::filesystem::permissions(dir / ".g", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const auto& [name, content] : files) {
        writeFile(dir / name, content);
    }
    for (const auto& [name, content] : hidden) {
        writeFile(dir / ".g" / name, content);
    }
}

// The next run repairs the directory before anything else; here a third file
// that cannot be replaced (a directory at its name) then refuses its own
// files, so that only the repair shows.
TEST(ReplaceFiles, RepairsWhatAKilledRunLeftBeforeWriting)
{
    const Leftover cases[] = {
        {"writing the first copy",
         {{"a", "old a"}, {"b", "old b"}},
         {{"a", "new"}},
         "old a",
         "old b"},
        {"both copies whole, no commit",
         {{"a", "old a"}, {"b", "old b"}},
         {{"a", "new a"}, {"b", "new b"}},
         "old a",
         "old b"},
        {"commit recorded",
         {{"a", "old a"}, {"b", "old b"}},
         {{"a", "new a"}, {"b", "new b"}, {"commit", kCommit}},
         "new a",
         "new b"},
        {"first file replaced",
         {{"a", "new a"}, {"b", "old b"}},
         {{"b", "new b"}, {"commit", kCommit}},
         "new a",
         "new b"},
        {"both replaced, commit not yet removed",
         {{"a", "new a"}, {"b", "new b"}},
         {{"commit", kCommit}},
         "new a",
         "new b"},
        {"first file absent before, commit recorded",
         {{"b", "old b"}},
         {{"a", "new a"}, {"b", "new b"}, {"commit", kCommit}},
         "new a",
         "new b"},
        {"commit torn",
         {{"a", "old a"}, {"b", "old b"}},
         {{"a", "new a"}, {"b", "new b"}, {"commit", kCommit.substr(0, kCommit.size() - 3)}},
         "old a",
         "old b"},
        {"a copy of the right size but other bytes",
         {{"a", "old a"}, {"b", "old b"}},
         {{"a", "xxx a"}, {"b", "new b"}, {"commit", kCommit}},
         "old a",
         "old b"},
        // A run had replaced "a" and left its commit; "a" was edited by hand
        // since: the commit no longer holds, and nothing more is installed.
        {"a replaced file edited since",
         {{"a", "edited by hand"}, {"b", "old b"}},
         {{"b", "new b"}, {"commit", kCommit}},
         "edited by hand",
         "old b"},
    };
    for (const Leftover& c : cases) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        lay(dir, c.files, c.hidden);
        std::filesystem::create_directory(dir / "c");
        const std::string text = "third run";
        const Replacement files[] = {replacement("a", text), replacement("b", text),
                                     replacement("c", text)};
        const ReplaceResult result = replaceFiles("g", files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::unchanged) << c.state;
        EXPECT_STREQ(result.name, "c") << c.state;
        EXPECT_FALSE(result.repairing) << c.state;
        std::vector<std::string> names = {"b", "c"};
        if (c.a != nullptr) {
            EXPECT_EQ(readFile(dir / "a"), c.a) << c.state;
            names.push_back("a");
        }
        EXPECT_EQ(readFile(dir / "b"), c.b) << c.state;
        EXPECT_EQ(namesIn(dir.path()), namesAfter(names)) << c.state;
        EXPECT_EQ(namesIn(dir / ".g"), kOnlyTheLock) << c.state;
    }
}

// A roll-forward the file system refuses (a directory in the way of a
// rename) stops there, keeps the commit and what is left to install, and
// writes nothing of its own; once the obstacle has gone, the next run
// completes it.
TEST(ReplaceFiles, ARepairTheFileSystemRefusesKeepsItsStateForTheNextRun)
{
    for (const char* blocked : {"a", "b"}) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        lay(dir, {{std::string(blocked) == "a" ? "b" : "a", "old"}},
            {{"a", "new a"}, {"b", "new b"}, {"commit", kCommit}});
        std::filesystem::create_directory(dir / blocked);
        writeFile(dir / blocked / "in the way", "");
        const std::string text = "next run";
        const Replacement two[] = {replacement("a", text), replacement("b", text)};
        const ReplaceResult result = replaceFiles("g", two);
        EXPECT_EQ(result.outcome, ReplaceOutcome::unchanged) << blocked;
        EXPECT_TRUE(result.repairing) << blocked;
        EXPECT_EQ(result.subject, Subject::file) << blocked;
        EXPECT_STREQ(result.name, blocked);
        // Nothing installed after the file that could not be.
        const std::vector<std::string> kept =
            std::string(blocked) == "a" ? std::vector<std::string>{"a", "b", "commit", "lock"}
                                        : std::vector<std::string>{"b", "commit", "lock"};
        EXPECT_EQ(namesIn(dir / ".g"), kept) << blocked;

        // Once the obstacle has gone, the next run completes the repair,
        // then refuses its own files (a directory at a third name).
        std::filesystem::remove_all(dir / blocked);
        std::filesystem::create_directory(dir / "c");
        const Replacement three[] = {replacement("a", text), replacement("b", text),
                                     replacement("c", text)};
        EXPECT_EQ(replaceFiles("g", three).outcome, ReplaceOutcome::unchanged) << blocked;
        EXPECT_EQ(readFile(dir / "a"), "new a") << blocked;
        EXPECT_EQ(readFile(dir / "b"), "new b") << blocked;
        EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b", "c"})) << blocked;
        EXPECT_EQ(namesIn(dir / ".g"), kOnlyTheLock) << blocked;
    }
}

// A directory at a name in the private directory was not made by any run,
// nor a file at the private directory's own name: the group is refused
// before anything is written, moved or removed, on every system.
TEST(ReplaceFiles, WhatNoRunMadeIsNeverActedOn)
{
    for (const char* name : {"commit", "a", "b", "lock", "active", "active-unlocked"}) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        // A leftover of the user's own beside it, which a repair would act on.
        lay(dir, {{"a", "old a"}}, {{std::string(name) == "b" ? "a" : "b", "new"}});
        std::filesystem::create_directory(dir / ".g" / name);
        const std::vector<std::string> before = namesIn(dir / ".g");
        const std::string text = "new";
        const Replacement files[] = {replacement("a", text), replacement("b", text)};
        const ReplaceResult result = replaceFiles("g", files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::unchanged) << name;
        EXPECT_EQ(result.problem, Problem::foreign) << name;
        EXPECT_EQ(result.subject, Subject::privateFile) << name;
        EXPECT_EQ(std::string(result.name), std::string(".g") + replace_steps::separator() + name);
        EXPECT_EQ(result.found, FoundKind::directory) << name;
        EXPECT_EQ(readFile(dir / "a"), "old a") << name;
        std::vector<std::string> after = before;
        if (std::string(name) != "lock") {
            after.push_back("lock");  // made before the lock is taken
            std::sort(after.begin(), after.end());
            after.erase(std::unique(after.begin(), after.end()), after.end());
        }
        EXPECT_EQ(namesIn(dir / ".g"), after) << name;
    }

    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / ".g", "not a directory");
    const std::string text = "new";
    const Replacement files[] = {replacement("a", text)};
    const ReplaceResult result = replaceFiles("g", files);
    EXPECT_EQ(result.problem, Problem::foreign);
    EXPECT_EQ(result.subject, Subject::privateDirectory);
    EXPECT_STREQ(result.name, ".g");
    EXPECT_EQ(result.found, FoundKind::file);
    EXPECT_EQ(readFile(dir / ".g"), "not a directory");
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

// A copy without a commit is never installed: after a refused run, a hand
// edit of a file survives the next run, refused too.
TEST(ReplaceFiles, ACopyWithoutACommitNeverUndoesAHandEdit)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    lay(dir, {{"a", "old a"}}, {{"a", "new a"}});
    const std::string text = "new";
    std::filesystem::create_directory(dir / "c");
    const Replacement files[] = {replacement("a", text), replacement("c", text)};
    EXPECT_EQ(replaceFiles("g", files).outcome, ReplaceOutcome::unchanged);
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir / ".g"), kOnlyTheLock);
    writeFile(dir / "a", "edited by hand");
    EXPECT_EQ(replaceFiles("g", files).outcome, ReplaceOutcome::unchanged);
    EXPECT_EQ(readFile(dir / "a"), "edited by hand");
}

// A sharing violation passes (an antivirus reads the new file a moment):
// the step is tried again for a while; any other failure is final at once.
TEST(RetryTransient, TriesAgainOnlyWhileTheFailurePasses)
{
    struct Case {
        std::vector<int> answers;  // what each try answers, the last repeated
        int result;
        int tries;
    };
    constexpr int kPasses = 32;
    const Case cases[] = {
        {{0}, 0, 1},          {{kPasses, kPasses, 0}, 0, 3}, {{5}, 5, 1},
        {{kPasses, 5}, 5, 2}, {{kPasses}, kPasses, 9},
    };
    for (const Case& c : cases) {
        int tries = 0;
        int paused = 0;
        const int result = retryTransient(
            [&] {
                const std::size_t at = std::min<std::size_t>(tries++, c.answers.size() - 1);
                return c.answers[at];
            },
            [](int error) { return error == kPasses; }, [&](int ms) { paused += ms; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(tries, c.tries);
        EXPECT_LE(paused, 2000);
    }
}

}  // namespace
