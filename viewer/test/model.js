// What the tests expect, from what was typed rather than from the scene: the
// program's model of the sun, and the real sunpath to run.
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const SUNPATH = process.env.SUNPATH_BINARY ? path.resolve(process.env.SUNPATH_BINARY) :
  path.join(__dirname, "..", "..", "build", "src", "app", "sunpath");

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

// Runs sunpath in a directory on typed answers.
function runSunpath(directory, answers) {
  childProcess.execFileSync(SUNPATH, [], { cwd: directory, input: `${answers}\n`, stdio: ["pipe", "ignore", "ignore"] });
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
  const latitude = latitudeTyped * 0.01745277777777778;
  const dayOfYear = MONTH_LENGTHS.slice(0, month - 1).reduce((a, b) => a + b, 0) + day;
  const declination = 0.41014027777777784 * Math.sin(0.017213698630136987 * (dayOfYear - 80));
  const h0 = Math.acos(Math.max(-1, Math.min(1, -Math.tan(latitude) * Math.tan(declination))));
  const samples = [];
  for (let k = 0; k < 16; ++k) {
    const h = h0 - (k * 2 * h0) / 15;
    const sinAltitude = Math.sin(latitude) * Math.sin(declination) +
      Math.cos(latitude) * Math.cos(declination) * Math.cos(h);
    const east = Math.cos(declination) * Math.sin(h);
    const north = Math.sin(declination) * Math.cos(latitude) -
      Math.cos(declination) * Math.sin(latitude) * Math.cos(h);
    samples.push({
      solarHours: 12 - (h * 12) / Math.PI,
      altitude: (Math.asin(sinAltitude) * 180) / Math.PI,
      azimuth: ((Math.atan2(east, north) * 180) / Math.PI + 360) % 360,
    });
  }
  return { samples, sunrise: samples[0].solarHours, sunset: samples[15].solarHours };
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

module.exports = { SUNPATH, decimalText, hoursText, model, readListing, runSunpath };
