// What the tests expect, from what was typed rather than from the scene: the
// program's model of the sun, and the real sunpath to run.
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const { commandLine } = require("./command.js");

const SUNPATH = process.env.SUNPATH_BINARY ? path.resolve(process.env.SUNPATH_BINARY) :
  path.join(__dirname, "..", "..", "build", "src", "app", "sunpath");

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

// Runs sunpath in a directory on typed answers (sunpath.exe under Wine).
function runSunpath(directory, answers) {
  const [file, ...leading] = commandLine(SUNPATH);
  childProcess.execFileSync(file, leading, { cwd: directory, input: `${answers}\n`,
                                             stdio: ["pipe", "ignore", "ignore"] });
}

// The listed paths of the directory's Sun_path.txt: 16 positions (x, y, z)
// per date that rose, in the listing's axes.
function readListing(directory) {
  const numbers = fs.readFileSync(path.join(directory, "Sun_path.txt"), "latin1")
    .split("\r\n").filter((line) => line.trim() !== "")
    .map((line) => line.trim().split(" ").map(Number));
  const paths = [];
  for (let i = 0; i < numbers.length; i += 16) {
    paths.push(numbers.slice(i, i + 16).map(([x, y, z]) => ({ x, y, z })));
  }
  return paths;
}

// The model, from what was typed: latitude and declination with pi taken as
// 3.1415, then true trigonometry; position k at hour angle H0 - k (2 H0 / 15),
// a positive hour angle before noon.
function model(latitudeTyped, day, month) {
  const { latitude, declination } = place(latitudeTyped, day, month);
  const h0 = Math.acos(Math.max(-1, Math.min(1, -Math.tan(latitude) * Math.tan(declination))));
  const samples = [];
  for (let k = 0; k < 16; ++k) {
    samples.push(sunAtHourAngle(latitude, declination, h0 - (k * 2 * h0) / 15));
  }
  return { samples, sunrise: samples[0].solarHours, sunset: samples[15].solarHours };
}

function place(latitudeTyped, day, month) {
  const dayOfYear = MONTH_LENGTHS.slice(0, month - 1).reduce((a, b) => a + b, 0) + day;
  return {
    latitude: latitudeTyped * 0.01745277777777778,
    declination: 0.41014027777777784 * Math.sin(0.017213698630136987 * (dayOfYear - 80)),
  };
}

function sunAtHourAngle(latitude, declination, h) {
  const sinAltitude = Math.sin(latitude) * Math.sin(declination) +
    Math.cos(latitude) * Math.cos(declination) * Math.cos(h);
  const east = Math.cos(declination) * Math.sin(h);
  const north = Math.sin(declination) * Math.cos(latitude) -
    Math.cos(declination) * Math.sin(latitude) * Math.cos(h);
  return {
    solarHours: 12 - (h * 12) / Math.PI,
    altitude: (Math.asin(Math.max(-1, Math.min(1, sinAltitude))) * 180) / Math.PI,
    azimuth: ((Math.atan2(east, north) * 180) / Math.PI + 360) % 360,
  };
}

// The sun at any local solar time of a date, by the same model.
function sunAt(latitudeTyped, day, month, hours) {
  const { latitude, declination } = place(latitudeTyped, day, month);
  return sunAtHourAngle(latitude, declination, ((12 - hours) * Math.PI) / 12);
}

// "8 h 12", to the minute, as a person reads a time of day.
function hoursText(hours) {
  const minutes = Math.round(hours * 60);
  return `${Math.floor(minutes / 60)} h ${String(minutes % 60).padStart(2, "0")}`;
}

// One decimal with a decimal comma.
function decimalText(value) {
  return value.toFixed(1).replace(".", ",").replace(/^-(0,0)$/, "$1");
}

const COMPASS = ["N", "NE", "E", "SE", "S", "SO", "O", "NO"];
const COMPASS_WORDS = ["le nord", "le nord-est", "l'est", "le sud-est", "le sud", "le sud-ouest", "l'ouest",
                       "le nord-ouest"];
const compassOf = (azimuth) => Math.round((((azimuth % 360) + 360) % 360) / 45) % 8;

// Height and azimuth, in degrees, of a listed position.
function heightAndAzimuth(position) {
  return {
    height: (Math.asin(Math.max(-1, Math.min(1, position.z / 3))) * 180) / Math.PI,
    azimuth: ((Math.atan2(-position.x, -position.y) * 180) / Math.PI + 360) % 360,
  };
}

// What a story says of the shadow of a 1 m stick with the sun at a height
// and an azimuth in degrees: 1 / tan(height) metres, opposite the sun;
// "tres longue" past 20 m, none with the sun overhead.
function shadowLine(height, azimuth) {
  const what = "ombre d'un b\u00e2ton de 1 m : ";
  const direction = (azimuth + 180) % 360;
  const toward = `vers ${COMPASS_WORDS[compassOf(direction)]} (azimut ${decimalText(direction)}\u00b0)`;
  const length = 1 / Math.tan((height * Math.PI) / 180);
  if (height <= 1e-6 || length > 20) {
    return `${what}tr\u00e8s longue (plus de 20 m), ${toward}`;
  }
  if (length < 0.005) {
    return `${what}aucune, le soleil est au z\u00e9nith`;
  }
  return `${what}${length.toFixed(2).replace(".", ",")} m ${toward}`;
}

// What pointing at listed position k of a date should show: the time from
// the model, the height and azimuth from the listing's numbers, and the
// stick's shadow from them.
function storyLine(words, latitude, day, month, position, k) {
  const { solarHours } = model(latitude, day, month).samples[k];
  const { height, azimuth } = heightAndAzimuth(position);
  return `${words}, position ${k + 1} sur 16 : ${hoursText(solarHours)}, heure solaire ; ` +
    `hauteur ${decimalText(height)}\u00b0, azimut ${decimalText(azimuth)}\u00b0 ` +
    `(${COMPASS[compassOf(azimuth)]}) ; ${shadowLine(height, azimuth)}`;
}

module.exports = {
  COMPASS,
  SUNPATH,
  decimalText,
  heightAndAzimuth,
  hoursText,
  model,
  readListing,
  runSunpath,
  shadowLine,
  storyLine,
  sunAt,
};
