// The accented letters of the dialogue as a terminal shows them: UTF-8 only
// on a terminal whose character set, as the locale says, is UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/dialogue_texts.h"
#include "run_program.h"
#include "support/test_support.h"

namespace {

using testing_support::countOf;
using testing_support::kCount;
using testing_support::kNoSunrise;
using testing_support::kPrompts;
using testing_support::Launch;
using testing_support::readFile;
using testing_support::TempDir;

// Each ISO 8859-1 byte is its own Unicode code point, so those from 0x80 up need exactly two UTF-8
// bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
std::string utf8(const std::string& latin1)
{
    std::string text;
    for (const char c : latin1) {
        // char may be signed; without the cast an accented letter could be negative and pass for
        // ASCII.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// One run's locale and streams, with the encoding expected on each stream separately.
struct TerminalCase {
    const char* lang;
    const char* lcAll;
    testing_support::Stream out;
    testing_support::Stream err;
    bool outUtf8;
    bool errUtf8;
};

// Accented letters are UTF-8 only on a terminal that shows UTF-8; numbers
// keep their full stop whatever the locale.
TEST(Terminal, AccentsFollowTheCharacterSetOfTheTerminal)
{
    TempDir dir;
    const std::filesystem::path work = dir / "work";
    std::filesystem::create_directory(work);
    using testing_support::Stream;
    // The third case has LC_ALL override a UTF-8 LANG; the last shows that a pipe gets no UTF-8
    // even in a UTF-8 locale.
    std::vector<TerminalCase> cases = {
        {"C.UTF-8", "", Stream::terminal, Stream::pipe, true, false},
        {"", "C.UTF-8", Stream::pipe, Stream::terminal, false, true},
        {"C.UTF-8", "C", Stream::terminal, Stream::pipe, false, false},
        {"", "", Stream::terminal, Stream::pipe, false, false},
        {"C.UTF-8", "", Stream::pipe, Stream::pipe, false, false},
    };
    // Only a probe, freed at once: the French case, whose locale writes a decimal comma, is added
    // where that locale is installed.
    if (locale_t french = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", nullptr)) {
        freelocale(french);
        cases.push_back({"fr_FR.UTF-8", "", Stream::terminal, Stream::pipe, true, false});
    }
    const std::string dialogue = kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:";
    const std::string note = "Date2 (21-12)" + kNoSunrise;
    for (const TerminalCase& c : cases) {
        const std::string what = std::string(c.lang) + "/" + c.lcAll;
        Launch launch;
        launch.directory = work;
        // At latitude 80, June is listed and December is not, so each run writes on both streams.
        launch.input = "80 0 2 21 6 21 12\n";
        launch.lang = c.lang;
        launch.lcAll = c.lcAll;
        launch.out = c.out;
        launch.err = c.err;
        const testing_support::Result r = runProgram(launch);
        EXPECT_TRUE(r.exitedWith(0)) << what;
        const std::string listing = readFile(work / "Sun_path.txt");
        // Keeps an empty listing from passing the next comparison.
        EXPECT_EQ(countOf(listing, " \r\n"), 16) << what;
        // The listing is expected unconverted, just as the file holds it.
        EXPECT_EQ(r.out, (c.outUtf8 ? utf8(dialogue) : dialogue) + listing) << what;
        EXPECT_EQ(r.err, c.errUtf8 ? utf8(note) : note) << what;
    }
}

}  // namespace
