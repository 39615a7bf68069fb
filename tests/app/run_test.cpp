/*
 * Runs the whole dialogue in-process on short or unreadable input, inside a fresh temporary
 * working directory, and checks the return value, the exact error bytes and that the directory
 * stays empty.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/test_console.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::TestConsole;
using testing_support::WorkingDirectory;

// The literal is split after \xE9 because a hex escape takes in every hex digit that follows, so
// the next "e" would join it.
const std::string kEndOfInput =
    "Fin de l'entr\xE9"
    "e avant la fin du dialogue : aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";

TEST(RunDialogue, EndOfInputAtAnyPromptStopsWithoutTouchingFiles)
{
    // "45 0" ends before the count; 7, above the limit of 3, and "abc" must still end in the
    // end-of-input message.
    const char* inputs[] = {
        "",          "45",          "45 0",           "45 0 7",   "45 0 2",
        "45 0 2 21", "45 0 2 21 6", "45 0 2 21 6 21", "45 0 abc", "45 0 2 21 6 21 x"};
    for (const char* input : inputs) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        TestConsole mc(input);
        EXPECT_EQ(runDialogue(mc.console()), 1) << input;
        EXPECT_EQ(mc.err(), kEndOfInput) << input;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << input;
    }
}

// A standard input that cannot be read (a directory given as input) is
// told apart from one that ended.
TEST(RunDialogue, AnInputThatCannotBeReadIsNotTakenForItsEnd)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    std::FILE* directory = std::fopen(".", "r");  // opens, but every read fails
    if (directory == nullptr) {
        GTEST_SKIP() << "a directory does not open as a stream here";
    }
    TestConsole mc("");
    // Replaces the empty input, which alone would give the end-of-input message instead of the
    // read error expected below.
    mc.console().in = directory;
    EXPECT_EQ(runDialogue(mc.console()), 1);
    std::fclose(directory);
    EXPECT_EQ(
        mc.err(),
        "L'entr\xE9"
        "e n'a pas pu \xEAtre lue : Is a directory ; aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
