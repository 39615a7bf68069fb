#include "app/closing.h"

#include <gtest/gtest.h>

#include "support/test_console.h"

namespace {

using testing_support::TestConsole;

// Only a window that this run alone holds, and that both its input and its
// output are, closes with the run: a double-click in Explorer.
TEST(AsksForEnterBeforeClosing, OnlyInAWindowMadeForTheRunAlone)
{
    struct Row {
        unsigned long programs;
        bool input;
        bool output;
        bool asks;
        const char* what;
    };
    const Row rows[] = {
        {1, true, true, true, "double-clicked: the window is the program's own"},
        {2, true, true, false, "from a command prompt, which shares its window"},
        {3, true, true, false, "from a batch file run by a command prompt"},
        {0, false, false, false, "no window (POSIX, or started without a console)"},
        {1, false, true, false, "answers from a pipe or a file"},
        {1, true, false, false, "the listing into a pipe or a file"},
        {1, false, false, false, "both redirected, in a window of its own"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(asksForEnterBeforeClosing(ConsoleWindow{row.programs, row.input, row.output}),
                  row.asks)
            << row.what;
    }
}

// A console line like every other: ISO 8859-1 letters, CR LF.
TEST(AskForEnter, SaysItInFrenchOnOut)
{
    TestConsole mc("");
    askForEnter(mc.console());
    EXPECT_EQ(mc.out(),
              "Appuyez sur Entr\xE9"
              "e pour fermer cette fen\xEAtre.\r\n");
    EXPECT_EQ(mc.err(), "");
}

}  // namespace
