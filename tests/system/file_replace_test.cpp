#include "system/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"
#include "support/test_support.h"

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
        names.insert(names.begin(), ".g.lock");
    }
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
    EXPECT_EQ(result.name, nullptr);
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
    ASSERT_NE(result.name, nullptr);
    EXPECT_STREQ(result.name, "b");
    EXPECT_NE(std::string(describeFileError(result.error).text), "");
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir.path()), namesAfter({"a", "b"}));
}

// What a run killed at one of its steps leaves beside the files, and what
// the files must be once the next run has repaired the directory.
struct Leftover {
    const char* step;
    std::vector<std::pair<std::string, std::string>> files;  // name and content
    const char* a;                                           // null: absent
    const char* b;
};

// The next run repairs the directory before anything else; here a third file
// that cannot be replaced (a directory at its name) then refuses its own
// files, so that only the repair shows.
TEST(ReplaceFiles, RepairsWhatAKilledRunLeftBeforeWriting)
{
    const Leftover cases[] = {
        {"writing the first scratch",
         {{"a", "old a"}, {"b", "old b"}, {".a.new", "new"}},
         "old a",
         "old b"},
        {"both scratches whole, no commit",
         {{"a", "old a"}, {"b", "old b"}, {".a.new", "new a"}, {".b.new", "new b"}},
         "old a",
         "old b"},
        {"commit recorded",
         {{"a", "old a"},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         "new a",
         "new b"},
        {"first file kept under a second name",
         {{"a", "old a"},
          {".a.old", "old a"},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         "new a",
         "new b"},
        {"first file replaced",
         {{"a", "new a"},
          {".a.old", "old a"},
          {"b", "old b"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         "new a",
         "new b"},
        {"both replaced, second name not yet removed",
         {{"a", "new a"}, {".a.old", "old a"}, {"b", "new b"}, {".g.commit", ""}},
         "new a",
         "new b"},
        {"both replaced, commit not yet removed",
         {{"a", "new a"}, {"b", "new b"}, {".g.commit", ""}},
         "new a",
         "new b"},
        {"putting back cut short",
         {{"a", "new a"}, {".a.old", "old a"}, {"b", "old b"}, {".b.new", "new b"}},
         "old a",
         "old b"},
        {"first file absent before, commit recorded",
         {{".a.none", ""},
          {"b", "old b"},
          {".a.new", "new a"},
          {".b.new", "new b"},
          {".g.commit", ""}},
         "new a",
         "new b"},
        {"first file absent before, putting back cut short",
         {{".a.none", ""}, {"a", "new a"}, {"b", "old b"}, {".b.new", "new b"}},
         nullptr,
         "old b"},
    };
    for (const Leftover& c : cases) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        for (const auto& [name, content] : c.files) {
            writeFile(dir / name, content);
        }
        std::filesystem::create_directory(dir / "c");
        const std::string text = "third run";
        const Replacement files[] = {replacement("a", text), replacement("b", text),
                                     replacement("c", text)};
        const ReplaceResult result = replaceFiles("g", files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::refused) << c.step;
        EXPECT_STREQ(result.name, "c") << c.step;
        std::vector<std::string> names = {"b", "c"};
        if (c.a != nullptr) {
            EXPECT_EQ(readFile(dir / "a"), c.a) << c.step;
            names.insert(names.begin(), "a");
        }
        EXPECT_EQ(readFile(dir / "b"), c.b) << c.step;
        EXPECT_EQ(namesIn(dir.path()), namesAfter(names)) << c.step;
    }
}

}  // namespace
