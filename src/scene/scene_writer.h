#pragma once

#include <cstdint>
#include <cstdio>

#include "solar/sun_path.h"

// Writes "Sun_path.wrl", the VRML 2.0 scene of a run, into a stream that
// holds the scene being built: the fixed scenery once, then one listed date
// per call. No state is kept between calls; the stream carries the scene.
namespace SceneWriter {

// Name of the scene file, in the current directory.
constexpr const char* kSceneFileName = "Sun_path.wrl";

// Adds one date to the scene being written to out, after the fixed scenery
// and the dates before it.
//   path:       the date's samples (read only)
//   dateNumber: 1, 2 or 3; chooses the marker name, colour and label place
//   day, month: the date as typed, for the label
// Returns 0, or EINVAL (writing nothing) for a date number outside 1 to 3.
int writeDate(std::FILE* out, const SunPath& path, std::int32_t dateNumber, std::int32_t day,
              std::int32_t month);

// The beginning of every scene: header, star field, horizon plane, dome and
// globe. A run that lists no date leaves a scene of this alone.
void writeFixedScenery(std::FILE* out);

// The pieces of a date, each written to an open stream; dateNumber must be
// 1, 2 or 3 (writeDate checks it).
void writeDateLabel(std::FILE* out, std::int32_t dateNumber, std::int32_t day, std::int32_t month);
void writeSunMarkers(std::FILE* out, const SunPath& path, std::int32_t dateNumber, std::int32_t day,
                     std::int32_t month);

}  // namespace SceneWriter
