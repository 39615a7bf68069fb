/*
 * Builds sun paths for real dates, hands them to the scene writer and checks the VRML text that it
 * appends to a string, mostly by counting exact fragments with their CR LF ends. A test that needs
 * a whole scene writes the fixed scenery first and then one or more dates into the same fixture
 * string, so the order of the calls is the order of the text. Counts show that something is
 * written often enough and no oftener, while searches for positions and joined fragments show what
 * comes before what.
 */
#include "scene/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "solar/calendar.h"
#include "solar/sun_path.h"
#include "support/test_support.h"

namespace {

using testing_support::countOf;

// Longitude is fixed at 0. A refused path only records a failure and the function still returns,
// because gtest's ASSERT macros cannot be used in a function that returns a value.
SunPath pathAt(double latitudeDegrees, std::int32_t day, std::int32_t month)
{
    SunPath path{};
    EXPECT_TRUE(sampleSunPath(degreesToRadians(latitudeDegrees), 0.0,
                              solarDeclination(dayOfYear(day, month)), path));
    return path;
}

// A scene being written on memory.
class SceneWriterTest : public ::testing::Test {
protected:
    // Returns a copy, so a text taken between two dates stays as it was while out_ grows.
    std::string scene() const { return out_; }

    std::string out_;
};

TEST_F(SceneWriterTest, FirstDateWritesTheWholeSceneOnce)
{
    SceneWriter::writeFixedScenery(out_);
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(45, 21, 6), 1, 21, 6));
    const std::string text = scene();
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n", 0), 0U);
    EXPECT_EQ(countOf(text, "point [\r\n"), 1);
    EXPECT_EQ(countOf(text, "geometry Box {\r\n size 10 0.01 10.0\r\n} }\r\n"), 1);
    EXPECT_EQ(countOf(text, "geometry Sphere {\r\nradius 3.000000}\r\n} \r\n"), 1);
    EXPECT_EQ(countOf(text,
                      "radius 0.300000}\r\nappearance Appearance{\r\ntexture ImageTexture {\r\n"
                      "url[\"ndvi.fasir.199812.jpg\"]\r\n}}}\r\n"),
              1);
    EXPECT_EQ(countOf(text, "Transform{\r\ntranslation 1 -1 0\r\n"), 1);
    EXPECT_EQ(countOf(text, "string \" 21-6 \"\r\n"), 1);
    EXPECT_EQ(countOf(text, "DEF Sphere1 Shape { \r\n"), 1);
    // One DEF and 15 USE lines make the 16 markers of a date.
    EXPECT_EQ(countOf(text, "children USE Sphere1 }\r\n"), 15);
    EXPECT_EQ(countOf(text, "diffuseColor 1 1 0 \r\n"), 1);
    // The label comes before marker 0.
    EXPECT_LT(text.find("Transform{"), text.find("DEF Sphere1"));
    // Marker 0's height is a rounding residue: either sign of zero is right.
    EXPECT_TRUE(countOf(text, "translation -2.477645 -0.000000 1.691531\r\n") +
                    countOf(text, "translation -2.477645 0.000000 1.691531\r\n") ==
                1);
    // Sample 7 of this path is x -0.369480, y 1.081945, z 2.773604. The scene puts height second
    // and negates y for the third coordinate, hence this order and sign.
    EXPECT_EQ(
        countOf(text, "translation -0.369480 2.773604 -1.081945\r\nchildren USE Sphere1 }\r\n"), 1);
    EXPECT_EQ(countOf(text, "{"), countOf(text, "}"));
    EXPECT_EQ(countOf(text, "["), countOf(text, "]"));
}

TEST_F(SceneWriterTest, LaterDatesAppendMarkersWithALabelAfterEach)
{
    SceneWriter::writeFixedScenery(out_);
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(45, 21, 6), 1, 21, 6));
    const std::string first = scene();
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(45, 21, 3), 2, 21, 3));
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(45, 1, 12), 3, 1, 12));
    const std::string text = scene();
    // The text of the first date must survive untouched as a prefix; only then does the substring
    // below hold just what the two later dates added.
    ASSERT_EQ(text.compare(0, first.size(), first), 0);
    const std::string added = text.substr(first.size());
    EXPECT_EQ(countOf(added, "#VRML"), 0);
    EXPECT_EQ(countOf(added, "DEF Sphere2 Shape { \r\n"), 1);
    EXPECT_EQ(countOf(added, "children USE Sphere2 }\r\n"), 15);
    EXPECT_EQ(countOf(added, "Transform{\r\ntranslation 1 -2 0\r\n"), 15);
    // The label's colour line has no blank before its CR LF and the marker's has one, so the two
    // counts cannot mix.
    EXPECT_EQ(countOf(added, "diffuseColor 1 0 1\r\n"), 15);
    EXPECT_EQ(countOf(added, "DEF Sphere3 Shape { \r\n"), 1);
    EXPECT_EQ(countOf(added, "children USE Sphere3 }\r\n"), 15);
    EXPECT_EQ(countOf(added, "Transform{\r\ntranslation 1 -3 0\r\n"), 15);
    EXPECT_EQ(countOf(added, "string \" 1-12 \"\r\n"), 15);
    EXPECT_EQ(countOf(added, "diffuseColor 1 0 0\r\n"), 15);
    EXPECT_EQ(countOf(added, "diffuseColor 1 0 1 \r\n"), 1);  // the markers' own colour lines
    EXPECT_EQ(countOf(added, "diffuseColor 1 0 0 \r\n"), 1);
    // No label before a date's marker 0; one right after each later marker.
    EXPECT_LT(added.find("DEF Sphere2"), added.find("translation 1 -2 0"));
    // Equal counts alone would not prove the order; the joined fragment shows that a label
    // directly follows each reused marker.
    EXPECT_EQ(countOf(added, "children USE Sphere2 }\r\nTransform{\r\ntranslation 1 -2 0\r\n"), 15);
    const std::string label =
        "Transform{\r\ntranslation 1 -2 0\r\nchildren [\r\nShape {\r\ngeometry Text {\r\n"
        "string \" 21-3 \"\r\nfontStyle FontStyle {\r\nsize 0.3\r\nfamily [\"SANS\"]\r\n"
        "justify [\"MIDDLE\"]\r\n}}\r\nappearance Appearance { \r\nmaterial Material { \r\n"
        "diffuseColor 1 0 1\r\nambientIntensity .3\r\n shininess 0.3\r\n }}}]}\r\n";
    EXPECT_EQ(countOf(added, label), 15);
    EXPECT_EQ(countOf(text, "{"), countOf(text, "}"));
}

TEST_F(SceneWriterTest, ALaterDateCanStartTheScene)
{
    // The header and the star points come from the fixed scenery, not from date 1, so date 2 can
    // come first. It still gets its own 15 labels.
    SceneWriter::writeFixedScenery(out_);
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(45, 21, 6), 2, 21, 6));
    const std::string text = scene();
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n", 0), 0U);
    EXPECT_EQ(countOf(text, "point [\r\n"), 1);
    EXPECT_EQ(countOf(text, "translation 1 -1 0"), 0);
    EXPECT_EQ(countOf(text, "DEF Sphere2 Shape { \r\n"), 1);
    EXPECT_EQ(countOf(text, "translation 1 -2 0\r\n"), 15);
}

TEST_F(SceneWriterTest, EquinoxOnTheEquatorShowsNegatedResiduesAsMinusZero)
{
    SceneWriter::writeFixedScenery(out_);
    ASSERT_TRUE(SceneWriter::writeDate(out_, pathAt(0, 21, 3), 1, 21, 3));
    const std::string text = scene();
    EXPECT_EQ(countOf(text, "translation "), 16 + 1);  // markers and the label
    // The path's y is a tiny positive residue here, and negating it prints the minus. The blank in
    // front and the CR LF behind tie the match to the third coordinate; the label's plain 0 does
    // not match.
    EXPECT_EQ(countOf(text, " -0.000000\r\n"), 16);
    EXPECT_EQ(countOf(text, "translation -0.313585 2.983566 -0.000000\r\n"), 1);
}

TEST_F(SceneWriterTest, RefusesADateNumberWithoutAStyle)
{
    // 0 and 4 lie just outside the accepted numbers 1 to 3. The path itself is valid, so only the
    // date number can cause the refusal.
    for (const std::int32_t dateNumber : {0, 4, -1}) {
        EXPECT_FALSE(SceneWriter::writeDate(out_, pathAt(45, 21, 6), dateNumber, 21, 6))
            << dateNumber;
    }
    // No scenery was written in this test, so an empty string shows that a refusal leaves no
    // partial text behind.
    EXPECT_EQ(scene(), "");
}

}  // namespace
