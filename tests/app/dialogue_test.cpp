#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WorkingDirectory;

// The texts the console shows, as its ISO 8859-1 bytes.
const std::string kLatitude = "Latitude du lieu (en degr\xE9):";
const std::string kLongitude = "Longitude du lieu (en degr\xE9):";
const std::string kCount = "Vous avez droit jusqu'\xE0 3 dates \r\n";
const std::string kNotAnInteger = "R\xE9ponse non valide : tapez un nombre entier.\r\n";
const std::string kNotANumber =
    "R\xE9ponse non valide : tapez un nombre, par exemple 45.5 ou -3.\r\n";
const std::string kDecimalComma =
    "R\xE9ponse non valide : le s\xE9parateur d\xE9"
    "cimal est le point, par exemple 45.5.\r\n";
const std::string kLatitudeRange = "Latitude hors du globe : tapez une valeur entre -90 et 90.\r\n";
const std::string kLongitudeRange =
    "Longitude hors du globe : tapez une valeur entre -180 et 180.\r\n";
const std::string kMonthRange = "Mois non valide : tapez un nombre entre 1 et 12.\r\n";
const std::string kTooLarge = "R\xE9ponse non valide : ce nombre est trop grand.\r\n";
const std::string kEndOfInput =
    "Fin de l'entr\xE9"
    "e avant la fin du dialogue : aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n";

// A console on memory: answers from a string, output into strings.
class MemoryConsole {
public:
    explicit MemoryConsole(const std::string& input) : input_(input + " ")
    {
        // fmemopen refuses an empty buffer, so a trailing blank stands in.
        in_ = fmemopen(input_.data(), input_.size(), "r");
        out_ = open_memstream(&outText_, &outSize_);
        err_ = open_memstream(&errText_, &errSize_);
        console_ = Console{in_, out_, err_};
    }
    ~MemoryConsole()
    {
        std::fclose(in_);
        std::fclose(out_);
        std::fclose(err_);
        std::free(outText_);
        std::free(errText_);
    }
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;

    Console& console() { return console_; }
    std::string out()
    {
        std::fflush(out_);
        return std::string(outText_, outSize_);
    }
    std::string err()
    {
        std::fflush(err_);
        return std::string(errText_, errSize_);
    }

private:
    std::string input_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
    char* outText_ = nullptr;
    std::size_t outSize_ = 0;
    char* errText_ = nullptr;
    std::size_t errSize_ = 0;
    Console console_{nullptr, nullptr, nullptr};
};

TEST(ReadPlace, AsksAgainUntilTheAnswerIsAPlaceOnTheGlobe)
{
    MemoryConsole mc("45,5 abc nan 91 -90.5 1e999 45.5\n-181 12abc -1e400 180");
    Place place{};
    ASSERT_TRUE(readPlace(mc.console(), place));
    EXPECT_EQ(place.latitude, 45.5);
    EXPECT_EQ(place.longitude, 180.0);
    EXPECT_EQ(mc.out(), "Choisir un lieu sur le globe terrestre\r\n" + kLatitude + kDecimalComma +
                            kLatitude + kNotANumber + kLatitude + kNotANumber + kLatitude +
                            kLatitudeRange + kLatitude + kLatitudeRange + kLatitude + kTooLarge +
                            kLatitude + kLongitude + kLongitudeRange + kLongitude + kNotANumber +
                            kLongitude + kTooLarge + kLongitude);
}

TEST(ReadPlace, TakesTheEdgesOfTheGlobe)
{
    MemoryConsole mc("-90 -180");
    Place place{};
    ASSERT_TRUE(readPlace(mc.console(), place));
    EXPECT_EQ(place.latitude, -90.0);
    EXPECT_EQ(place.longitude, -180.0);
}

TEST(ReadDateCount, RepeatsItsLineUntilOneToThree)
{
    MemoryConsole mc("0 4 -1 3.5 -9999999999 2");
    std::int32_t count = 0;
    ASSERT_TRUE(readDateCount(mc.console(), count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mc.out(), "Combien de dates vous voulez?\r\n" + kCount + kCount + kCount + kCount +
                            kNotAnInteger + kCount + kTooLarge + kCount);
}

TEST(ReadDates, ChecksTheMonthButNotTheDay)
{
    MemoryConsole mc("-5 13 0 2 99999999999 40 4294967297 1");
    DateEntry dates[kMaxDates]{};
    ASSERT_TRUE(readDates(mc.console(), 2, dates));
    EXPECT_EQ(mc.out(), "Date1:\r\nJour:Mois:" + kMonthRange + "Mois:" + kMonthRange +
                            "Mois:Date2:\r\nJour:" + kTooLarge + "Jour:Mois:" + kTooLarge +
                            "Mois:");
    EXPECT_EQ(dates[0].number, 1);
    EXPECT_EQ(dates[0].day, -5);
    EXPECT_EQ(dates[0].month, 2);
    EXPECT_EQ(dates[0].dayOfYear, 26);
    EXPECT_EQ(dates[0].declination, solarDeclination(26));
    EXPECT_EQ(dates[1].number, 2);
    EXPECT_EQ(dates[1].day, 40);
    EXPECT_EQ(dates[1].month, 1);
    EXPECT_EQ(dates[1].dayOfYear, 40);
}

TEST(RunDialogue, EndOfInputAtAnyPromptStopsWithoutTouchingFiles)
{
    const char* inputs[] = {
        "",          "45",          "45 0",           "45 0 7",   "45 0 2",
        "45 0 2 21", "45 0 2 21 6", "45 0 2 21 6 21", "45 0 abc", "45 0 2 21 6 21 x"};
    for (const char* input : inputs) {
        TempDir dir;
        WorkingDirectory cwd(dir.path());
        MemoryConsole mc(input);
        EXPECT_EQ(runDialogue(mc.console()), 1) << input;
        EXPECT_EQ(mc.err(), kEndOfInput) << input;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << input;
    }
}

TEST(RunDialogue, AnInputThatCannotBeReadIsNotTakenForItsEnd)
{
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    MemoryConsole mc("");
    std::FILE* directory = std::fopen(".", "r");  // opens, but every read fails
    ASSERT_NE(directory, nullptr);
    mc.console().in = directory;
    EXPECT_EQ(runDialogue(mc.console()), 1);
    std::fclose(directory);
    EXPECT_EQ(
        mc.err(),
        "L'entr\xE9"
        "e n'a pas pu \xEAtre lue : Is a directory ; aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Say, WritesLatin1LettersAsUtf8OnlyForAUtf8Terminal)
{
    MemoryConsole mc("");
    say(mc.console(), "degr\xE9 jusqu'\xE0 \xEAtre\r\n");
    mc.console().outUtf8 = true;
    say(mc.console(), "degr\xE9 jusqu'\xE0 \xEAtre\r\n");
    tell(mc.console(), "R\xE9ponse");
    mc.console().errUtf8 = true;
    tell(mc.console(), "R\xE9ponse");
    EXPECT_EQ(mc.out(),
              "degr\xE9 jusqu'\xE0 \xEAtre\r\ndegr\xC3\xA9 jusqu'\xC3\xA0 \xC3\xAAtre\r\n");
    EXPECT_EQ(mc.err(), "R\xE9ponseR\xC3\xA9ponse");
}

TEST(WriteListingLine, WritesXYZAndASpaceBeforeTheLineEnd)
{
    SunPath path{};
    path.x[3] = -1.5;
    path.y[3] = -0.0;
    path.z[3] = 2.5980762;
    path.x[4] = -1e-12;
    char* fileText = nullptr;
    std::size_t fileSize = 0;
    std::FILE* listing = open_memstream(&fileText, &fileSize);
    writeListingLine(listing, path, 3);
    writeListingLine(listing, path, 4);
    std::fclose(listing);
    EXPECT_EQ(std::string(fileText, fileSize),
              "-1.500000 0.000000 2.598076 \r\n-0.000000 0.000000 0.000000 \r\n");
    std::free(fileText);
}

}  // namespace
