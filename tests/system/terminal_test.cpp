#include "system/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A Windows console takes UTF-16: each ISO 8859-1 letter is the code point
// of its byte, accents and all.
TEST(Utf16Of, GivesEachLatin1ByteItsOwnCodePoint)
{
    const std::string text = "degr\xE9 jusqu'\xE0 \xEAtre \xFF\r\n";
    std::u16string units(text.size(), u'\0');
    utf16Of(text.data(), text.size(), units.data());
    EXPECT_EQ(units, u"degr\u00E9 jusqu'\u00E0 \u00EAtre \u00FF\r\n");
}

}  // namespace
