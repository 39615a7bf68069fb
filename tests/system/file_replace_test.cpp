#include "system/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "support/test_support.h"
#include "system/transient_retry.h"

namespace {

using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::WorkingDirectory;
using testing_support::writeFile;

// The names a directory holds after a replacement of the group "g": the
// files, and the lock file where runs leave one.
std::vector<std::string> namesAfter(std::vector<std::string> names)
{
    if (testing_support::kLockFileStays) {
        names.push_back(".g.lock");
    }
    std::sort(names.begin(), names.end());
    return names;
}

Replacement replacement(const char* name, const std::string& bytes)
{
    return Replacement{name, bytes.data(), bytes.size()};
}

TEST(ReplaceFiles, WritesEveryFileWholeAndLeavesNothingBeside)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    const std::string a = "new a\r\n";
    const std::string b(100000, 'b');
    const Replacement files[] = {replacement("a", a), replacement("b", b)};
    const ReplaceResult result = replaceFiles("g", files);
    EXPECT_EQ(result.outcome, ReplaceOutcome::replaced);
    EXPECT_STREQ(result.name, "");
    EXPECT_STREQ(result.left, "");
    EXPECT_EQ(readFile(dir / "a"), a);
    EXPECT_EQ(readFile(dir / "b"), b);
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b"}));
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
    EXPECT_EQ(result.outcome, ReplaceOutcome::refused);
    EXPECT_STREQ(result.name, "b");
    EXPECT_NE(std::string(describeFileError(result.error).text), "");
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b"}));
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
        EXPECT_EQ(result.outcome, ReplaceOutcome::refused) << count;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << count;
    }
}

// What a run killed at one of its steps leaves beside the files (names and
// contents, and second names that are the file itself), and what the files
// must be once the next run has repaired the directory.
struct Leftover {
    const char* state;
    std::vector<std::pair<std::string, std::string>> files;  // name and content
    std::vector<std::pair<std::string, std::string>> links;  // second name, and the file
    const char* a;                                           // null: absent
    const char* b;
};

void lay(const TempDir& dir, const Leftover& c)
{
    for (const auto& [name, content] : c.files) {
        writeFile(dir / name, content);
    }
    for (const auto& [link, file] : c.links) {
        std::filesystem::create_hard_link(dir / file, dir / link);
    }
}

// The next run repairs the directory before anything else; here a third file
// that cannot be replaced (a directory at its name) then refuses its own
// files, so that only the repair shows.
TEST(ReplaceFiles, RepairsWhatAKilledRunLeftBeforeWriting)
{
    const Leftover cases[] = {
        {"writing the first scratch",
         {{"a", "old a"}, {"b", "old b"}, {".a.new", "new"}},
         {},
         "old a",
         "old b"},
        {"both scratches whole, no commit",
         {{"a", "old a"}, {"b", "old b"}, {".a.new", "new a"}, {".b.new", "new b"}},
         {},
         "old a",
         "old b"},
        {"commit recorded",
         {{"a", "old a"},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"first file kept under a second name",
         {{"a", "old a"},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         {{".a.old", "a"}},
         "new a",
         "new b"},
        {"first file replaced",
         {{"a", "new a"},
          {".a.old", "old a"},
          {"b", "old b"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"first file replaced, no way back (no hard links)",
         {{"a", "new a"}, {"b", "old b"}, {".b.new", "new b"}, {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"both replaced, second name not yet removed",
         {{"a", "new a"}, {".a.old", "old a"}, {"b", "new b"}, {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"both replaced, commit not yet removed",
         {{"a", "new a"}, {"b", "new b"}, {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"putting back cut short",
         {{"a", "new a"}, {".a.old", "old a"}, {"b", "old b"}, {".b.new", "new b"}},
         {},
         "old a",
         "old b"},
        {"putting back cut short after the failed file's own second name",
         {{"a", "old a"}, {"b", "old b"}, {".b.new", "new b"}},
         {{".a.old", "a"}},
         "old a",
         "old b"},
        {"first file absent before, commit recorded",
         {{".a.none", ""},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         {},
         "new a",
         "new b"},
        {"first file absent before, putting back cut short",
         {{".a.none", ""}, {"a", "new a"}, {"b", "old b"}, {".b.new", "new b"}},
         {},
         nullptr,
         "old b"},
        {"first file absent before, its rename never made",
         {{".a.none", ""}, {"b", "old b"}, {".a.new", "new a"}, {".b.new", "new b"}},
         {},
         nullptr,
         "old b"},
    };
    for (const Leftover& c : cases) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        lay(dir, c);
        std::filesystem::create_directory(dir / "c");
        const std::string text = "third run";
        const Replacement files[] = {replacement("a", text), replacement("b", text),
                                     replacement("c", text)};
        const ReplaceResult result = replaceFiles("g", files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::refused) << c.state;
        EXPECT_STREQ(result.name, "c") << c.state;
        std::vector<std::string> names = {"b", "c"};
        if (c.a != nullptr) {
            EXPECT_EQ(readFile(dir / "a"), c.a) << c.state;
            names.push_back("a");
        }
        EXPECT_EQ(readFile(dir / "b"), c.b) << c.state;
        EXPECT_EQ(namesIn(dir.path()), namesAfter(names)) << c.state;
    }
}

// The leftovers when the file system refuses a step of the repair: the
// repair stops there, keeps what tells how to go on, and writes nothing of
// its own; once the obstacle has gone, the next run completes it. A
// directory at a name stands for the refusal.
struct RefusedRepair {
    const char* state;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> links;
    const char* blocked;  // the name a directory stands at
    std::vector<std::string> kept;
    const char* a;
    const char* b;
};

TEST(ReplaceFiles, ARepairTheFileSystemRefusesKeepsItsStateForTheNextRun)
{
    const RefusedRepair cases[] = {
        // Committed: only ever forward, the first file already new.
        {"rolling forward",
         {{"a", "old a"}, {".a.new", "new a"}, {".b.new", "new b"}, {".g.commit", ""}},
         {},
         "b",
         {".b.new", ".g.commit"},
         "new a",
         "new b"},
        {"rolling forward without a second name",
         {{"a", "new a"}, {".b.new", "new b"}, {".g.commit", ""}},
         {},
         "b",
         {".b.new", ".g.commit"},
         "new a",
         "new b"},
        // Not committed: the first file is put back once it can be.
        {"putting back",
         {{".a.old", "old a"}, {"b", "old b"}, {".b.new", "new b"}},
         {},
         "a",
         {".a.old", ".b.new"},
         "old a",
         "old b"},
    };
    for (const RefusedRepair& c : cases) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        lay(dir, {c.state, c.files, c.links, nullptr, nullptr});
        std::filesystem::create_directory(dir / c.blocked);
        writeFile(dir / c.blocked / "in the way", "");
        const std::string text = "next run";
        const Replacement two[] = {replacement("a", text), replacement("b", text)};
        const ReplaceResult result = replaceFiles("g", two);
        EXPECT_EQ(result.outcome, ReplaceOutcome::unrepaired) << c.state;
        EXPECT_STREQ(result.name, c.blocked) << c.state;
        std::vector<std::string> names = c.kept;
        names.push_back("a");
        names.push_back("b");
        EXPECT_EQ(namesIn(dir.path()), namesAfter(names)) << c.state;

        // Once the obstacle has gone, the next run completes the repair,
        // then refuses its own files (a directory at a third name).
        std::filesystem::remove_all(dir / c.blocked);
        std::filesystem::create_directory(dir / "c");
        const Replacement three[] = {replacement("a", text), replacement("b", text),
                                     replacement("c", text)};
        EXPECT_EQ(replaceFiles("g", three).outcome, ReplaceOutcome::refused) << c.state;
        EXPECT_EQ(readFile(dir / "a"), c.a) << c.state;
        EXPECT_EQ(readFile(dir / "b"), c.b) << c.state;
        EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b", "c"})) << c.state;
    }
}

// A directory at a hidden name was not made by any run: the group is
// refused before anything is written, moved or removed, on every system.
TEST(ReplaceFiles, ADirectoryAtAHiddenNameIsNeverActedOn)
{
    for (const char* marker : {".g.commit", ".a.new", ".a.old", ".a.none", ".b.new", ".g.lock"}) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        writeFile(dir / "a", "old a");
        // A leftover of the user's own beside it, which a repair would act on.
        writeFile(dir / (std::string(marker) == ".b.new" ? ".a.new" : ".b.new"), "new");
        std::filesystem::create_directory(dir / marker);
        std::vector<std::string> before = namesIn(dir.path());
        if (std::string(marker) != ".g.lock") {
            before = namesAfter(before);  // the lock file, where runs leave one
        }
        const std::string text = "new";
        const Replacement files[] = {replacement("a", text), replacement("b", text)};
        const ReplaceResult result = replaceFiles("g", files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::stray) << marker;
        EXPECT_STREQ(result.name, marker);
        EXPECT_EQ(result.stray, StrayKind::directory) << marker;
        EXPECT_EQ(readFile(dir / "a"), "old a") << marker;
        EXPECT_EQ(namesIn(dir.path()), before) << marker;
    }
}

// A failed rename of the second file after the commit: the first is put
// back, and a second name that is the failed file itself goes, never renamed
// over it, so that nothing stays to undo a later edit.
TEST(ReplaceFiles, ASecondNameThatIsTheFileItselfIsRemovedNotRenamed)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    std::filesystem::create_hard_link(dir / "a", dir / ".a.old");
    const std::string text = "new";
    std::filesystem::create_directory(dir / "c");
    const Replacement files[] = {replacement("a", text), replacement("c", text)};
    EXPECT_EQ(replaceFiles("g", files).outcome, ReplaceOutcome::refused);
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "c"}));
    writeFile(dir / "a", "edited by hand");
    EXPECT_EQ(replaceFiles("g", files).outcome, ReplaceOutcome::refused);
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
