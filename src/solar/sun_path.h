#pragma once

// Number of points sampled along one day's sun path.
constexpr int kSampleCount = 16;

// Radius of the dome around the observer on which every sample lies; the
// scene draws the dome with it.
constexpr double kDomeRadius = 3.0;

// One date's sun path: sample k is a point on the sphere of radius 3 about the
// observer, in sweep order from the rising side (k = 0) to the setting side.
//   z: height above the horizon plane;
//   y: along the meridian, positive toward the south;
//   x: across the meridian, negative before noon, positive after.
struct SunPath {
    double x[kSampleCount];
    double y[kSampleCount];
    double z[kSampleCount];
};

// Samples the sun path of one date; the dialogue keeps the place within range.
//   latitude:    radians, -1.57075 to 1.57075 (from -90..90 degrees), north positive
//   longitude:   radians, -3.1415 to 3.1415 (from -180..180 degrees)
//   declination: radians, within +-0.41014 (from solarDeclination)
// Returns false, leaving path unspecified, when the sun stays below the
// horizon all day. On a day when it never sets, the 16 samples go once round
// the sky.
[[nodiscard]] bool sampleSunPath(double latitude, double longitude, double declination,
                                 SunPath& path);
