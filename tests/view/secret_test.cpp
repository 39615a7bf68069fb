// The secret host: drawn fresh, spelt as a host name keeps it, and the only
// Host header let in.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "view/secret.h"

namespace {

TEST(Secret, Is256RandomBitsInLowerCaseBase32NewAtEachDraw)
{
    std::string first;
    std::string second;
    ASSERT_EQ(drawSecret(first), 0);
    ASSERT_EQ(drawSecret(second), 0);
    EXPECT_NE(first, second);
    for (const std::string& secret : {first, second}) {
        ASSERT_EQ(secret.size(), 52U) << secret;
        EXPECT_EQ(secret.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos)
            << secret;
    }
    EXPECT_EQ(pageAddress(first, 8765), "http://" + first + ".localhost:8765/");
}

TEST(Secret, OnlyTheExactHostIsLetInWhateverTheCaseOfItsAsciiLetters)
{
    const std::string secret = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";
    const std::string host = privateHost(secret, 8765);
    ASSERT_EQ(host, secret + ".localhost:8765");
    std::string upper = host;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const struct {
        std::string given;
        bool letIn;
    } rows[] = {
        {host, true},
        {upper, true},
        {"ABCdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst.LocalHost:8765", true},
        {secret + ".localhost:8766", false},
        {secret + ".localhost", false},
        {secret + ".localhost:08765", false},
        {secret + ".localhost.:8765", false},
        {" " + host, false},
        {"b" + host.substr(1), false},
        {secret.substr(0, 51) + ".localhost:8765", false},
        {secret + "a.localhost:8765", false},
        {"localhost:8765", false},
        {"127.0.0.1:8765", false},
        {"[::1]:8765", false},
        {"", false},
        // Only ASCII letters change case: the Kelvin sign is no "k".
        {secret.substr(0, 10) + "\xE2\x84\xAA" + secret.substr(11) + ".localhost:8765", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(namesPrivateHost(row.given, host), row.letIn) << row.given;
    }
}

}  // namespace
