// The validator of a content, If-None-Match, and the cache that spares
// reading an unchanged scene: trusted only for a file whose identity is
// unchanged and whose last change was well before it was read.
#include <gtest/gtest.h>

#include <string>

#include "view/validator.h"
#include "view/validator_cache.h"

namespace {

TEST(Validator, IsTheContentsSha256InBase64UrlInQuotes)
{
    EXPECT_EQ(validatorOf(""), "\"47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU\"");
    EXPECT_EQ(validatorOf("abc"), "\"ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0\"");
    EXPECT_NE(validatorOf("radius 3.000000"), validatorOf("radius 2.000000"));
}

TEST(Validator, IfNoneMatchNamesItAloneInAListWeakOrAsAStar)
{
    const std::string tag = "\"abc\"";
    const struct {
        const char* header;
        bool matches;
    } rows[] = {
        {"\"abc\"", true},
        {"W/\"abc\"", true},
        {"\"xyz\", \"abc\"", true},
        {" \"xyz\" ,\t\"abc\" ", true},
        {"*", true},
        {"", false},
        {"\"abcd\"", false},
        {"abc", false},
        {"\"ab\", c\"", false},
        {",", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(matchesValidator(row.header, tag), row.matches) << row.header;
    }
}

FileIdentity scene()
{
    FileIdentity identity;
    identity.device = 2049;
    identity.inode = 131077;
    identity.size = 4242;
    identity.modifiedNs = 1718971200000000000;
    identity.changedNs = 1718971200500000000;
    return identity;
}

TEST(ValidatorCache, TrustsAnEntryOnlyForTheSameFileReadWellAfterItsLastChange)
{
    const FileIdentity identity = scene();
    const std::int64_t late = identity.changedNs + kSettledNs + 1;
    ValidatorCache cache;
    EXPECT_EQ(cache.lookup("Sun_path.wrl", identity), "");
    cache.store("Sun_path.wrl", identity, "\"tag\"", late);
    EXPECT_EQ(cache.lookup("Sun_path.wrl", identity), "\"tag\"");
    EXPECT_EQ(cache.lookup("other", identity), "");

    // Any word of the identity changed: another file, or the same one
    // changed since.
    FileIdentity changed[5] = {identity, identity, identity, identity, identity};
    changed[0].device += 1;
    changed[1].inode += 1;
    changed[2].size += 1;
    changed[3].modifiedNs += 1;
    changed[4].changedNs += 1;
    for (const FileIdentity& other : changed) {
        EXPECT_EQ(cache.lookup("Sun_path.wrl", other), "");
    }
}

// A file rewritten in place within its timestamps' granularity keeps its
// size and times: an entry read within 2 s of the change is never trusted,
// as the content under the same identity may differ from what was read.
TEST(ValidatorCache, DoesNotTrustAReadingWithinTwoSecondsOfTheChange)
{
    const FileIdentity identity = scene();
    for (const std::int64_t after :
         {std::int64_t{0}, std::int64_t{1}, kSettledNs - 1, kSettledNs}) {
        ValidatorCache cache;
        cache.store("Sun_path.wrl", identity, "\"early\"", identity.changedNs + after);
        EXPECT_EQ(cache.lookup("Sun_path.wrl", identity), "") << after << " ns after the change";
    }
    // A clock stepped back puts the reading before the change.
    ValidatorCache cache;
    cache.store("Sun_path.wrl", identity, "\"early\"", identity.changedNs - kSettledNs * 10);
    EXPECT_EQ(cache.lookup("Sun_path.wrl", identity), "");
    // A later, settled reading replaces the early one.
    cache.store("Sun_path.wrl", identity, "\"settled\"", identity.changedNs + kSettledNs + 1);
    EXPECT_EQ(cache.lookup("Sun_path.wrl", identity), "\"settled\"");
}

}  // namespace
