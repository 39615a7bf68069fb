#include "system/file_replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::WorkingDirectory;
using testing_support::writeFile;

Replacement replacement(const char* name, const std::string& bytes)
{
    return Replacement{name, bytes.data(), bytes.size()};
}

TEST(ReplaceFiles, WritesEveryFileWhole)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    writeFile(dir / "a", "old a");
    const std::string a = "new a\r\n";
    const std::string b(100000, 'b');
    const Replacement files[] = {replacement("a", a), replacement("b", b)};
    const mode_t previous = umask(022);
    const ReplaceFailure failure = replaceFiles(files, 2);
    umask(previous);
    EXPECT_EQ(failure.name, nullptr);
    EXPECT_EQ(readFile(dir / "a"), a);
    EXPECT_EQ(readFile(dir / "b"), b);
    struct stat status {};
    ASSERT_EQ(stat("b", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644U);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a", "b"}));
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
    const ReplaceFailure failure = replaceFiles(files, 2);
    ASSERT_NE(failure.name, nullptr);
    EXPECT_STREQ(failure.name, "b");
    EXPECT_EQ(failure.error, EISDIR);
    EXPECT_EQ(readFile(dir / "a"), "old a");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
