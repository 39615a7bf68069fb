// Runs the real program in a scratch directory with answers piped to its
// standard input, and compares what it writes byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::countOf;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kPrompts =
    "Choisir un lieu sur le globe terrestre\r\n"
    "Latitude du lieu (en degr\xE9):"
    "Longitude du lieu (en degr\xE9):"
    "Combien de dates vous voulez?\r\n";
const std::string kCount = "Vous avez droit jusqu'\xE0 3 dates \r\n";

std::string fixture(const std::string& name)
{
    const std::string text = readFile(std::filesystem::path(FIXTURE_DIR) / name);
    EXPECT_FALSE(text.empty()) << "missing fixture " << name;
    return text;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class EndToEnd : public ::testing::Test {
protected:
    Outcome run(const std::string& input)
    {
        writeFile(dir_ / "input", input);
        const std::string command =
            "cd '" + dir_.path().string() + "' && '" SUNPATH_BINARY "' < input > stdout 2> stderr";
        const int raw = std::system(command.c_str());
        Outcome result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir_ / "stdout"),
                       readFile(dir_ / "stderr")};
        std::filesystem::remove(dir_ / "input");
        std::filesystem::remove(dir_ / "stdout");
        std::filesystem::remove(dir_ / "stderr");
        return result;
    }
    std::string file(const std::string& name) const { return readFile(dir_ / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

    TempDir dir_;
};

TEST_F(EndToEnd, MidsummerAtLatitude45)
{
    const Outcome r = run("45\n0\n1\n21\n6\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, fixture("lat45_june21.stdout"));
    EXPECT_EQ(file("Sun_path.txt"), fixture("lat45_june21.txt"));
    EXPECT_EQ(file("Sun_path.wrl"), fixture("lat45_june21.wrl"));
}

TEST_F(EndToEnd, TwoDatesAppendTheSecondToTheScene)
{
    const Outcome r = run("45 0 2 21 6 1 12\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:" +
                         fixture("lat45_two_dates.txt"));
    EXPECT_EQ(file("Sun_path.txt"), fixture("lat45_two_dates.txt"));
    EXPECT_EQ(file("Sun_path.wrl"), fixture("lat45_two_dates.wrl"));
}

TEST_F(EndToEnd, AllAnswersOnOneLine)
{
    const Outcome r = run("0 0 1 21 3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:" + fixture("equator_equinox.txt"));
    EXPECT_EQ(file("Sun_path.txt"), fixture("equator_equinox.txt"));
    EXPECT_EQ(countOf(file("Sun_path.wrl"), "DEF Sphere1"), 1);
}

TEST_F(EndToEnd, TheCountIsAskedAgainUntilOneToThree)
{
    const Outcome r = run("45 0 0 4 -1 1 21 6");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kPrompts + kCount + kCount + kCount + kCount +
                         "Date1:\r\nJour:Mois:" + fixture("lat45_june21.txt"));
}

TEST_F(EndToEnd, ADateWithoutSunriseLeavesNoTrace)
{
    writeFile(dir_ / "Sun_path.wrl", "an earlier scene");
    const Outcome r = run("80 0 2 21 3 21 12");
    EXPECT_EQ(r.status, 0);
    const std::string listing = file("Sun_path.txt");
    EXPECT_EQ(countOf(listing, "\r\n"), 16 + 2);
    EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:" + listing);
    const std::string scene = file("Sun_path.wrl");
    EXPECT_EQ(countOf(scene, "DEF Sphere1"), 1);
    EXPECT_EQ(countOf(scene, "Sphere2"), 0);
    EXPECT_EQ(countOf(scene, "an earlier scene"), 0);
}

TEST_F(EndToEnd, ARunWithoutSunriseEmptiesTheListingAndKeepsTheScene)
{
    writeFile(dir_ / "Sun_path.txt", "an earlier listing");
    writeFile(dir_ / "Sun_path.wrl", "an earlier scene");
    const Outcome r = run("80 0 1 21 12");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:");
    EXPECT_TRUE(exists("Sun_path.txt"));
    EXPECT_EQ(file("Sun_path.txt"), "");
    EXPECT_EQ(file("Sun_path.wrl"), "an earlier scene");
}

TEST_F(EndToEnd, WhenDateOneHasNoSunTheNextDateStartsAFreshScene)
{
    writeFile(dir_ / "Sun_path.wrl", "an earlier scene");
    const Outcome r = run("80 0 2 21 12 21 6");
    EXPECT_EQ(r.status, 0);
    const std::string scene = file("Sun_path.wrl");
    EXPECT_EQ(scene.rfind("#VRML V2.0 utf8\r\n", 0), 0U);
    EXPECT_EQ(countOf(scene, "an earlier scene"), 0);
    EXPECT_EQ(countOf(scene, "point [\r\n"), 1);
    EXPECT_EQ(countOf(scene, "translation 1 -1 0"), 0);
    EXPECT_EQ(countOf(scene, "DEF Sphere2 Shape { \r\n"), 1);
    EXPECT_EQ(countOf(scene, "translation 1 -2 0\r\n"), 15);
    EXPECT_EQ(countOf(scene, "string \" 21-6 \"\r\n"), 15);
}

TEST_F(EndToEnd, ASecondRunReplacesBothFiles)
{
    const Outcome three = run("45 0 3 21 6 21 3 21 12");
    ASSERT_EQ(three.status, 0);
    const std::string dialogue =
        kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:Date3:\r\nJour:Mois:";
    EXPECT_EQ(three.out.substr(0, dialogue.size()), dialogue);
    EXPECT_EQ(countOf(file("Sun_path.wrl"), "DEF Sphere3 Shape { \r\n"), 1);
    const Outcome r = run("45 0 1 21 6");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file("Sun_path.txt"), fixture("lat45_june21.txt"));
    EXPECT_EQ(file("Sun_path.wrl"), fixture("lat45_june21.wrl"));
}

TEST_F(EndToEnd, BadWordsAreRefusedAndAskedAgain)
{
    const Outcome r = run("45,5 45 0 3.5 x 1 21 13 6\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Choisir un lieu sur le globe terrestre\r\n"
              "Latitude du lieu (en degr\xE9):"
              "R\xE9ponse non valide : le s\xE9parateur d\xE9"
              "cimal est le point, par exemple 45.5.\r\n"
              "Latitude du lieu (en degr\xE9):"
              "Longitude du lieu (en degr\xE9):"
              "Combien de dates vous voulez?\r\n" +
                  kCount + "R\xE9ponse non valide : tapez un nombre entier.\r\n" + kCount +
                  "R\xE9ponse non valide : tapez un nombre entier.\r\n" + kCount +
                  "Date1:\r\nJour:Mois:Mois non valide : tapez un nombre entre 1 et 12.\r\nMois:" +
                  fixture("lat45_june21.txt"));
    EXPECT_EQ(file("Sun_path.txt"), fixture("lat45_june21.txt"));
}

TEST_F(EndToEnd, EndOfInputLeavesEarlierFilesAlone)
{
    writeFile(dir_ / "Sun_path.txt", "an earlier listing");
    writeFile(dir_ / "Sun_path.wrl", "an earlier scene");
    for (const char* input : {"", "45 0 2 21 6 21", "45 0 x y z"}) {
        const Outcome r = run(input);
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.err,
                  "Fin de l'entr\xE9"
                  "e avant la fin du dialogue : aucun fichier n'a \xE9t\xE9 modifi\xE9.\r\n")
            << input;
        EXPECT_EQ(file("Sun_path.txt"), "an earlier listing") << input;
        EXPECT_EQ(file("Sun_path.wrl"), "an earlier scene") << input;
    }
}

const std::string kTwoDates = "45 0 2 21 6 1 12";

TEST_F(EndToEnd, AListingThatCannotBeOpenedIsReported)
{
    std::filesystem::create_directory(dir_ / "Sun_path.txt");
    const Outcome r = run(kTwoDates);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Le fichier \"Sun_path.txt\" n'a pas pu \xEAtre \xE9"
              "crit : Is a directory\r\n");
    // The console listing and the scene are still whole.
    EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:" +
                         fixture("lat45_two_dates.txt"));
    EXPECT_EQ(file("Sun_path.wrl"), fixture("lat45_two_dates.wrl"));
}

TEST_F(EndToEnd, AListingThatCannotBeWrittenIsReported)
{
    std::filesystem::create_symlink("/dev/full", dir_ / "Sun_path.txt");
    const Outcome r = run(kTwoDates);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Le fichier \"Sun_path.txt\" n'a pas pu \xEAtre \xE9"
              "crit : No space left on device\r\n");
    EXPECT_EQ(file("Sun_path.wrl"), fixture("lat45_two_dates.wrl"));
}

TEST_F(EndToEnd, ASceneThatCannotBeWrittenIsReportedOnce)
{
    for (const bool directory : {true, false}) {
        std::filesystem::remove(dir_ / "Sun_path.wrl");
        if (directory) {
            std::filesystem::create_directory(dir_ / "Sun_path.wrl");
        } else {
            std::filesystem::create_symlink("/dev/full", dir_ / "Sun_path.wrl");
        }
        const Outcome r = run(kTwoDates);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Le fichier \"Sun_path.wrl\" n'a pas pu \xEAtre \xE9"
                                     "crit : ") +
                             (directory ? "Is a directory" : "No space left on device") + "\r\n");
        // The listing is still whole, on the console and in its file.
        EXPECT_EQ(r.out, kPrompts + kCount + "Date1:\r\nJour:Mois:Date2:\r\nJour:Mois:" +
                             fixture("lat45_two_dates.txt"));
        EXPECT_EQ(file("Sun_path.txt"), fixture("lat45_two_dates.txt"));
    }
}

}  // namespace
