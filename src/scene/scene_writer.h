#pragma once

#include <cstdint>
#include <cstdio>

#include "solar/sun_path.h"

// Writes "Sun_path.wrl", the VRML 2.0 scene of a run, one listed date per
// call. No state is kept between calls; the file on disk carries the scene.
namespace SceneWriter {

// Name of the scene file, in the current directory.
constexpr const char* kSceneFileName = "Sun_path.wrl";

// Adds one date to the scene file.
//   path:       the date's samples (read only)
//   dateNumber: 1, 2 or 3; chooses the marker name, colour and label place
//   day, month: the date as typed, for the label
//   startsScene: true for the first date listed in the run; that call creates
//               or empties the file and writes the header and fixed scenery,
//               later calls append.
// Returns 0, or the errno value of the first failure to open, write or close
// the file (EINVAL for a date number outside 1 to 3).
int writeDate(const SunPath& path, std::int32_t dateNumber, std::int32_t day, std::int32_t month,
              bool startsScene);

// The pieces of a scene, each written to an open stream; dateNumber must be
// 1, 2 or 3 (writeDate checks it).
void writeFixedScenery(std::FILE* out);
void writeDateLabel(std::FILE* out, std::int32_t dateNumber, std::int32_t day, std::int32_t month);
void writeSunMarkers(std::FILE* out, const SunPath& path, std::int32_t dateNumber, std::int32_t day,
                     std::int32_t month);

}  // namespace SceneWriter
