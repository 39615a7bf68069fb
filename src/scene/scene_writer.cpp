#include "scene/scene_writer.h"

#include <cerrno>

#include "output/number_text.h"
#include "scene/star_field.h"

namespace SceneWriter {

namespace {

constexpr double kDomeRadius = 3.0;
constexpr double kGlobeRadius = 0.3;
constexpr double kMarkerRadius = 0.2;

// What tells one date's markers from another's.
struct DateStyle {
    const char* markerName;
    const char* colour;
    const char* labelTranslation;
};

constexpr DateStyle kDateStyles[3] = {
    {"Sphere1", "1 1 0", "translation 1 -1 0\r\n"},
    {"Sphere2", "1 0 1", "translation 1 -2 0\r\n"},
    {"Sphere3", "1 0 0", "translation 1 -3 0\r\n"},
};

bool isDateNumber(std::int32_t dateNumber)
{
    return dateNumber >= 1 && dateNumber <= 3;
}

const DateStyle& styleOf(std::int32_t dateNumber)
{
    return kDateStyles[dateNumber - 1];
}

// VRML's second axis points up: a sample (x, y, z) stands at x, z, -y.
void writeTranslation(std::FILE* out, const SunPath& path, int k)
{
    writeLine(out, realLine("translation ", path.x[k], path.z[k], -path.y[k], "\r\n"));
}

}  // namespace

void writeFixedScenery(std::FILE* out)
{
    std::fputs("#VRML V2.0 utf8\r\n", out);
    writeStarField(out);
    // The horizon plane, a flat translucent box.
    std::fputs(
        "Shape { \r\n"
        "appearance Appearance { \r\n"
        "material Material {\r\n"
        "emissiveColor 0 0.2 1 \r\n"
        "transparency 0.8\r\n"
        " } } \r\n"
        "geometry Box {\r\n"
        " size 10 0.01 10.0\r\n"
        "} }\r\n",
        out);
    // The dome on which the sun markers lie.
    std::fputs(
        "Shape { \r\n"
        "appearance Appearance { \r\n"
        "material Material {\r\n"
        "emissiveColor 0.5 0.2 1 \r\n"
        "transparency 0.9\r\n"
        " } } \r\n"
        "geometry Sphere {\r\n",
        out);
    std::fprintf(out, "radius %s}\r\n", realText(kDomeRadius).text);
    std::fputs("} \r\n", out);
    // The globe, textured with a world image that the browser loads if present.
    std::fputs(
        "Shape {\r\n"
        "geometry Sphere {\r\n",
        out);
    std::fprintf(out, "radius %s}\r\n", realText(kGlobeRadius).text);
    std::fputs(
        "appearance Appearance{\r\n"
        "texture ImageTexture {\r\n"
        "url[\"ndvi.fasir.199812.jpg\"]\r\n"
        "}}}\r\n",
        out);
}

void writeDateLabel(std::FILE* out, std::int32_t dateNumber, std::int32_t day, std::int32_t month)
{
    const DateStyle& style = styleOf(dateNumber);
    std::fputs("Transform{\r\n", out);
    std::fputs(style.labelTranslation, out);
    std::fputs(
        "children [\r\n"
        "Shape {\r\n"
        "geometry Text {\r\n",
        out);
    std::fprintf(out, "string \" %d-%d \"\r\n", day, month);
    std::fputs(
        "fontStyle FontStyle {\r\n"
        "size 0.3\r\n"
        "family [\"SANS\"]\r\n"
        "justify [\"MIDDLE\"]\r\n"
        "}}\r\n"
        "appearance Appearance { \r\n"
        "material Material { \r\n",
        out);
    std::fprintf(out, "diffuseColor %s\r\n", style.colour);
    std::fputs(
        "ambientIntensity .3\r\n "
        "shininess 0.3\r\n "
        "}}}]}\r\n",
        out);
}

void writeSunMarkers(std::FILE* out, const SunPath& path, std::int32_t dateNumber, std::int32_t day,
                     std::int32_t month)
{
    const DateStyle& style = styleOf(dateNumber);
    // Marker 0 defines the date's sphere; the others reuse it.
    std::fputs("Transform { \r\n", out);
    writeTranslation(out, path, 0);
    std::fputs("children [ \r\n", out);
    std::fprintf(out, "DEF %s Shape { \r\n", style.markerName);
    std::fputs("geometry Sphere { \r\n", out);
    std::fprintf(out, "radius %s }\r\n", realText(kMarkerRadius).text);
    std::fputs(
        "appearance Appearance { \r\n"
        "material Material { \r\n",
        out);
    std::fprintf(out, "diffuseColor %s \r\n", style.colour);
    std::fputs("}}}]}\r\n\r\n", out);
    for (int i = 1; i < kSampleCount; ++i) {
        std::fputs("Transform { \r\n", out);
        writeTranslation(out, path, i);
        std::fprintf(out, "children USE %s }\r\n", style.markerName);
        // Date 1's label stands once, before its markers; the later dates
        // repeat theirs after each marker.
        if (dateNumber != 1) {
            writeDateLabel(out, dateNumber, day, month);
        }
    }
}

int writeDate(std::FILE* out, const SunPath& path, std::int32_t dateNumber, std::int32_t day,
              std::int32_t month)
{
    if (!isDateNumber(dateNumber)) {
        return EINVAL;
    }
    if (dateNumber == 1) {
        writeDateLabel(out, dateNumber, day, month);
    }
    writeSunMarkers(out, path, dateNumber, day, month);
    return 0;
}

}  // namespace SceneWriter
