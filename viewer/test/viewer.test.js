// The viewer in real headless Chromium, on scenes made by the real sunpath.
// Needs SUNPATH_BINARY (the program) and Debian's chromium; test/run.sh
// checks both and says why when it skips.
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");

const { launchChromium, markerPixels, startViewer, stopViewer, waitForState } =
  require("./browser.js");

const SUNPATH = process.env.SUNPATH_BINARY;

function runSunpath(directory, answers) {
  childProcess.execFileSync(SUNPATH, [], { cwd: directory, input: `${answers}\n`, stdio: ["pipe", "ignore", "ignore"] });
}

function scratchDirectory() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "sunpath-view-"));
  scratch.push(directory);
  return directory;
}

// One raw request, with the path exactly as given (no client-side cleaning).
function rawStatus(address, requestPath) {
  const { hostname, port } = new URL(address);
  return new Promise((resolve, reject) => {
    const request = http.request({ hostname, port, path: requestPath, method: "GET" }, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on("error", reject);
    request.end();
  });
}

let chromium;
let sceneDirectory;
let viewer;
const scratch = [];

before(async () => {
  sceneDirectory = scratchDirectory();
  runSunpath(sceneDirectory, "48.85 2.35 3 21 6 21 3 21 12");
  fs.writeFileSync(path.join(sceneDirectory, "Sun_path.txt.secret"), "not to be served");
  viewer = await startViewer(sceneDirectory);
  chromium = await launchChromium();
});

after(async () => {
  if (chromium) {
    await chromium.close();
  }
  if (viewer) {
    await stopViewer(viewer);
  }
  for (const directory of scratch) {
    fs.rmSync(directory, { recursive: true, force: true });
  }
});

test("the address is the first line and only 127.0.0.1 serves it", () => {
  assert.match(viewer.address, /^http:\/\/127\.0\.0\.1:[0-9]+\/$/);
});

test("the page shows the three dates' markers and their legend, from this machine only", async () => {
  const page = await chromium.newPage();
  const errors = [];
  const elsewhere = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(viewer.address) && !url.startsWith("data:") && !url.startsWith("blob:")) {
      elsewhere.push(url);
    }
  });
  await page.goto(viewer.address);
  await waitForState(page, "ready");
  // A few frames for the scene to be drawn.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  const pixels = await markerPixels(page);
  assert.ok(pixels.yellow > 500, `yellow markers of date 1: ${pixels.yellow} pixels`);
  assert.ok(pixels.magenta > 500, `magenta markers of date 2: ${pixels.magenta} pixels`);
  assert.ok(pixels.red > 500, `red markers of date 3: ${pixels.red} pixels`);
  const legend = await page.$$eval("#dates li", (items) =>
    items.map((item) => ({ text: item.textContent, colour: item.dataset.colour })));
  assert.deepEqual(legend, [
    { text: "Date 1 : 21-6", colour: "rgb(255, 255, 0)" },
    { text: "Date 2 : 21-3", colour: "rgb(255, 0, 255)" },
    { text: "Date 3 : 21-12", colour: "rgb(255, 0, 0)" },
  ]);
  assert.equal(await page.$eval("#legend", (element) => element.hidden), false);
  assert.deepEqual(errors, []);
  assert.deepEqual(elsewhere, []);

  // A new run in the directory is picked up without touching the page.
  const loads = await page.evaluate(() => window.sunpathViewer.loads);
  runSunpath(sceneDirectory, "45 0 1 1 1");
  await waitForState(page, "ready", loads);
  const after = await page.$$eval("#dates li", (items) => items.map((item) => item.textContent));
  assert.deepEqual(after, ["Date 1 : 1-1"]);
  await page.close();
});

test("a directory without a scene says which file is missing and how to make it", async () => {
  const empty = scratchDirectory();
  const emptyViewer = await startViewer(empty);
  try {
    const page = await chromium.newPage();
    await page.goto(emptyViewer.address);
    await waitForState(page, "missing");
    const text = await page.$eval("#message", (element) => element.innerText);
    assert.match(text, /Sun_path\.wrl/);
    assert.match(text, /sunpath/);
    assert.equal(await page.$eval("#message", (element) => element.hidden), false);

    // The scene appears as soon as the program has written it.
    runSunpath(empty, "45 0 1 21 6");
    await waitForState(page, "ready");
    await page.close();
  } finally {
    await stopViewer(emptyViewer);
  }
});

test("only the page, X_ITE and the directory's two files are served", async () => {
  const refused = [
    "/../Sun_path.wrl",
    "/scene/../scene/Sun_path.wrl",
    "/scene/%2e%2e/%2e%2e/etc/passwd",
    "/scene/..%2fSun_path.txt",
    "/x_ite/..%2f..%2fpackage.json",
    "/page/%2E%2E/sunpath-view",
    "/etc/passwd",
    "//etc/passwd",
    "/scene/Sun_path.txt",
    "/scene/Sun_path.txt.secret",
    "/scene/",
    "/x_ite/",
    "/x_ite/assets",
    "/page/",
    "/page/.hidden",
  ];
  for (const requestPath of refused) {
    assert.equal(await rawStatus(viewer.address, requestPath), 404, requestPath);
  }
  for (const served of ["/", "/page/viewer.js", "/x_ite/x_ite.min.js", "/scene/Sun_path.wrl"]) {
    assert.equal(await rawStatus(viewer.address, served), 200, served);
  }
});
