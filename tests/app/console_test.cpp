#include "app/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_console.h"

namespace {

using testing_support::TestConsole;

TEST(Say, WritesLatin1LettersAsUtf8OnlyForAUtf8Terminal)
{
    TestConsole mc("");
    say(mc.console(), "degr\xE9 jusqu'\xE0 \xEAtre\r\n");
    mc.console().outDisplay = Display::utf8Terminal;
    say(mc.console(), "degr\xE9 jusqu'\xE0 \xEAtre\r\n");
    tell(mc.console(), "R\xE9ponse");
    mc.console().errDisplay = Display::utf8Terminal;
    tell(mc.console(), "R\xE9ponse");
    EXPECT_EQ(mc.out(),
              "degr\xE9 jusqu'\xE0 \xEAtre\r\ndegr\xC3\xA9 jusqu'\xC3\xA0 \xC3\xAAtre\r\n");
    EXPECT_EQ(mc.err(), "R\xE9ponseR\xC3\xA9ponse");
}

// Once out has failed, the first reason stays and nothing more is tried.
TEST(Say, RemembersTheFirstFailureOfOut)
{
    TestConsole mc("");
    const std::string file = mc.scratchFile("read only");
    std::fclose(std::fopen(file.c_str(), "wb"));
    std::FILE* readOnly = std::fopen(file.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    mc.console().out = readOnly;
    say(mc.console(), "Jour:");
    const int first = mc.console().outError;
    EXPECT_NE(first, 0);
    say(mc.console(), "Mois:");
    EXPECT_EQ(mc.console().outError, first);
    std::fclose(readOnly);
}

}  // namespace
