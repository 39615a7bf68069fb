// The command line, as the Node command read it, with --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/options.h"

namespace {

TEST(Options, AreReadInOrderTheFirstHelpOrFaultDeciding)
{
    using Words = std::vector<std::string>;
    const struct {
        Words words;
        Wanted wanted;
        unsigned port;
        bool portGiven;
        bool open;
        const char* directory;
        const char* messageStart;
    } rows[] = {
        {{}, Wanted::serve, 8765, false, true, ".", ""},
        {{"--no-open", "place"}, Wanted::serve, 8765, false, false, "place", ""},
        {{"--port", "0"}, Wanted::serve, 0, true, true, ".", ""},
        {{"--port=65535", "-"}, Wanted::serve, 65535, true, true, "-", ""},
        {{"--port", "00080"}, Wanted::serve, 80, true, true, ".", ""},
        {{"-h"}, Wanted::help, 8765, false, true, ".", ""},
        {{"a", "--help", "b", "c"}, Wanted::help, 8765, false, true, "a", ""},
        {{"--version", "--bogus"}, Wanted::version, 8765, false, true, ".", ""},
        {{"--port", "70000"}, Wanted::refused, 0, false, true, ".", "port non valide : 70000\n\n"},
        {{"--port", "-1"}, Wanted::refused, 0, false, true, ".", "port non valide : -1\n\n"},
        {{"--port", "123456"}, Wanted::refused, 0, false, true, ".", "port non valide : 123456"},
        {{"--port", " 80"}, Wanted::refused, 0, false, true, ".", "port non valide :  80"},
        {{"--port="}, Wanted::refused, 0, false, true, ".", "port non valide : \n\n"},
        {{"--port"}, Wanted::refused, 0, false, true, ".", "port non valide : (absent)\n\n"},
        {{"--bogus", "--help"}, Wanted::refused, 0, false, true, ".", "option inconnue : --bogus"},
        {{"-x"}, Wanted::refused, 0, false, true, ".", "option inconnue : -x\n\n"},
        {{"a", "b"},
         Wanted::refused,
         0,
         false,
         true,
         ".",
         "un seul r\xC3\xA9pertoire, s'il vous pla\xC3\xAEt : b\n\n"},
    };
    for (const auto& row : rows) {
        std::string what;
        for (const std::string& word : row.words) {
            what += "[" + word + "]";
        }
        const ParsedCommand parsed = parseCommand(row.words);
        EXPECT_EQ(parsed.wanted, row.wanted) << what;
        if (row.wanted == Wanted::refused) {
            EXPECT_EQ(parsed.message.rfind(row.messageStart, 0), 0U) << what << parsed.message;
            // The usage follows every fault.
            EXPECT_NE(parsed.message.find("Usage : sunpath-view"), std::string::npos) << what;
            continue;
        }
        if (row.wanted == Wanted::serve) {
            EXPECT_EQ(parsed.options.port, row.port) << what;
            EXPECT_EQ(parsed.options.portGiven, row.portGiven) << what;
            EXPECT_EQ(parsed.options.open, row.open) << what;
            EXPECT_EQ(parsed.options.directory, row.directory) << what;
        }
    }
}

TEST(Options, TryTwentyPortsFromTheDefaultButOnlyAGivenOneOrAnyFreeOne)
{
    Options options;
    EXPECT_EQ(portsToTry(options), 20U);
    options.port = 9000;
    options.portGiven = true;
    EXPECT_EQ(portsToTry(options), 1U);
    options.port = 0;
    EXPECT_EQ(portsToTry(options), 1U);
}

}  // namespace
