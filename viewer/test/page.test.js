// The viewer's page in a real browser, on scenes made by the real sunpath:
// Chromium or Firefox ESR, as SUNPATH_BROWSER says (test/run.sh runs both,
// Firefox under xvfb-run). Expected times and directions come from what was
// typed and from the listing, never from the page's own reading.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");

const { launchBrowser, markerPixels, openPage, pixelCounts, projectFirstView, startViewer, stopViewer,
        waitForState } = require("./browser.js");
const { hoursText, model, readListing, runSunpath, storyLine } = require("./model.js");

const KIND = process.env.SUNPATH_BROWSER || "chromium";
const PARIS = "48.85 2.35 3 21 6 21 3 21 12";
const PARIS_DATES = [["21 juin", 21, 6], ["21 mars", 21, 3], ["21 d\u00e9cembre", 21, 12]];

const scratch = [];
function scratchDirectory() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "sunpath-page-"));
  scratch.push(directory);
  return directory;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The scene position (VRML axes) of a listed position.
const inScene = (p) => [p.x, p.z, -p.y];

// The text of an element as read, with its no-break spaces as spaces.
const textOf = (page, selector) =>
  page.$eval(selector, (element) => element.textContent.replace(/\u00a0/g, " ").trim());

function legendLine(words, latitude, day, month) {
  const { sunrise, sunset } = model(latitude, day, month);
  return `${words} : lever ${hoursText(sunrise)}, coucher ${hoursText(sunset)}, ` +
    `jour de ${hoursText(sunset - sunrise)}`;
}

// The rectangles of the page's overlays that are shown.
function overlays(page) {
  return page.$$eval("#legend, #hint, #story", (elements) => elements
    .filter((element) => !element.hidden)
    .map((element) => {
      const box = element.getBoundingClientRect();
      return { id: element.id, left: box.left, right: box.right, top: box.top, bottom: box.bottom };
    }));
}

// Every marker of the first view lies in the page and under no overlay.
async function assertMarkersInSight(page, paths, width, height) {
  const boxes = await overlays(page);
  paths.forEach((points, date) => points.forEach((p, k) => {
    const { x, y } = projectFirstView(inScene(p), width, height);
    const where = `date ${date + 1}, position ${k + 1} at (${Math.round(x)}, ${Math.round(y)})`;
    assert.ok(x > 0 && x < width && y > 0 && y < height, `${where} is in the page`);
    for (const box of boxes) {
      assert.ok(x < box.left || x > box.right || y < box.top || y > box.bottom,
                `${where} is not under #${box.id}`);
    }
  }));
}

async function camera(page) {
  return page.evaluate(() => window.sunpathViewer.view);
}

// Waits until the page has drawn two more frames. X_ITE draws only while
// something moves, in the same frames as the page's own callbacks, so a frame
// it still owes is drawn by then; a slow graphics process may hold frames back
// far longer than any fixed pause.
async function framesDrawn(page) {
  await page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

// The camera once it has stopped moving: the same across a pause and the
// frames drawn during it.
async function settledCamera(page) {
  let last = await camera(page);
  for (let i = 0; i < 40; ++i) {
    await pause(150);
    await framesDrawn(page);
    const now = await camera(page);
    if (now && JSON.stringify(now) === JSON.stringify(last)) {
      return now;
    }
    last = now;
  }
  throw new Error("the camera never settles");
}

// A rotation (axis, angle) as a unit quaternion.
function quaternion([x, y, z, angle]) {
  const length = Math.hypot(x, y, z) || 1;
  const s = Math.sin(angle / 2) / length;
  return [x * s, y * s, z * s, Math.cos(angle / 2)];
}

// How a view differs from another, or "" when it is the same.
function viewDifference(actual, expected) {
  const show = (part) => `${part} ${JSON.stringify(actual[part])} against ${JSON.stringify(expected[part])}`;
  for (const part of ["position", "centerOfRotation"]) {
    if (!actual[part].every((value, i) => Math.abs(value - expected[part][i]) < 1e-3)) {
      return show(part);
    }
  }
  // (a, angle) and (-a, -angle) are the same turn.
  const a = quaternion(actual.orientation);
  const b = quaternion(expected.orientation);
  if (Math.abs(Math.abs(a.reduce((sum, value, i) => sum + value * b[i], 0)) - 1) > 1e-6) {
    return show("orientation");
  }
  return "";
}

function assertSameView(actual, expected, what) {
  const difference = viewDifference(actual, expected);
  assert.equal(difference, "", `${what}: ${difference}`);
}

// Waits for the camera to come to a view, as a transition of X_ITE brings it.
async function assertViewComes(page, expected, what) {
  let view = null;
  for (let i = 0; i < 100; ++i) {
    view = await camera(page);
    if (view && viewDifference(view, expected) === "") {
      return;
    }
    await pause(150);
  }
  assertSameView(view, expected, what);
}

const FIRST = { position: [0, 2.6, 10], orientation: [1, 0, 0, -0.22], centerOfRotation: [0, 0.8, 0] };

// A view is turned when the camera has left its first place.
function turnedAway(view) {
  return Math.hypot(...view.position.map((value, i) => value - FIRST.position[i])) > 0.5;
}

let launched;
before(async () => {
  launched = await launchBrowser(KIND);
});

after(async () => {
  if (launched) {
    await launched.close();
    assert.equal(fs.existsSync(launched.profile), false, "the profile is removed");
  }
  for (const directory of scratch) {
    fs.rmSync(directory, { recursive: true, force: true });
  }
});

describe(`the page in ${KIND}`, () => {
  test("three dates at Paris: markers, legend, compass points, no error, nothing from elsewhere", async () => {
    const directory = scratchDirectory();
    runSunpath(directory, PARIS);
    const viewer = await startViewer(directory);
    const elsewhere = [];
    let page;
    try {
      page = await openPage(launched);
      page.on("request", (request) => {
        const url = request.url();
        if (!url.startsWith(viewer.address) && !/^(data|blob|about):/.test(url)) {
          elsewhere.push(url);
        }
      });
      await page.goto(viewer.address);
      await waitForState(page, "ready");
      await pause(500);
      const pixels = await markerPixels(page);
      assert.ok(pixels.yellow > 500, `yellow markers of date 1: ${pixels.yellow} pixels`);
      assert.ok(pixels.magenta > 500, `magenta markers of date 2: ${pixels.magenta} pixels`);
      assert.ok(pixels.red > 500, `red markers of date 3: ${pixels.red} pixels`);

      const lines = await page.$$eval("#dates li", (items) => items.map((item) => ({
        text: `${item.querySelector(".what").textContent} : ${item.querySelector(".times").textContent}`
          .replace(/\u00a0/g, " "),
        colour: item.dataset.colour,
      })));
      assert.deepEqual(lines, [
        { text: legendLine("21 juin", 48.85, 21, 6), colour: "rgb(255, 255, 0)" },
        { text: legendLine("21 mars", 48.85, 21, 3), colour: "rgb(255, 0, 255)" },
        { text: legendLine("21 d\u00e9cembre", 48.85, 21, 12), colour: "rgb(255, 0, 0)" },
      ]);
      // Known values of the model for Paris, as a person would check them.
      assert.match(lines[1].text, /lever 6 h 00, coucher 18 h 00, jour de 12 h 00$/);
      assert.equal(await textOf(page, "#latitude"), "Latitude : 48,85\u00b0 N");
      assert.match(await textOf(page, "#hint"), /Alt \+ glisser ou bouton du milieu : d\u00e9placer/);
      assert.match(await textOf(page, "#hint"), /D\u00e9but \(Home\) : vue de d\u00e9part/);

      // The compass points stand on the horizon in the first view: east on
      // the left, west on the right, north nearer than south; each is drawn
      // there, bright against the sky.
      const compass = await page.evaluate(() => window.sunpathViewer.compass);
      assert.deepEqual(compass.map((point) => point.letter), ["N", "S", "E", "O"]);
      const at = Object.fromEntries(compass.map((point) =>
        [point.letter, projectFirstView(point.position, 1024, 768)]));
      assert.ok(at.E.x < at.S.x && at.S.x < at.O.x, "E left of S, O right of it");
      assert.ok(Math.abs(at.N.x - at.S.x) < 1 && at.N.y > at.S.y, "N below S, nearer");
      const near = ({ x, y }) => ({ x: Math.round(x) - 15, y: Math.round(y) - 15, width: 30, height: 30 });
      const bright = (await pixelCounts(page, [at.E, at.O, at.N].map(near)))
        .map((counts) => counts.bright);
      for (const [letter, count] of [["E", bright[0]], ["O", bright[1]], ["N", bright[2]]]) {
        assert.ok(count > 40, `${letter} is drawn: ${count} bright pixels`);
      }

      await assertMarkersInSight(page, readListing(directory), 1024, 768);
      assert.deepEqual(page.problems, []);
      assert.deepEqual(elsewhere, []);
    } finally {
      // The server first, in every test: stopping it cannot fail, and one
      // left listening after a failed close would keep this process alive.
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("pointing at a marker tells its story; a click keeps it until the next one", async () => {
    const directory = scratchDirectory();
    runSunpath(directory, PARIS);
    const paths = readListing(directory);
    const viewer = await startViewer(directory);
    let page;
    try {
      page = await openPage(launched);
      await page.goto(viewer.address);
      await waitForState(page, "ready");
      await pause(300);
      // Morning, noon and evening positions of the three dates, some of them
      // behind the dome as seen from the first view.
      const cases = [[0, 4], [1, 7], [2, 10], [0, 13]];
      for (const [date, k] of cases) {
        const [words, day, month] = PARIS_DATES[date];
        const { x, y } = projectFirstView(inScene(paths[date][k]), 1024, 768);
        await page.mouse.move(x, y, { steps: 3 });
        await page.waitForFunction(() => window.sunpathViewer.story !== "", { timeout: 5000 });
        assert.equal(await textOf(page, "#story"),
                     storyLine(words, 48.85, day, month, paths[date][k], k));
        // Pointing away from any marker hides it.
        await page.mouse.move(900, 80, { steps: 3 });
        await page.waitForFunction(() => window.sunpathViewer.story === "", { timeout: 5000 });
      }
      const { x, y } = projectFirstView(inScene(paths[0][4]), 1024, 768);
      await page.mouse.click(x, y);
      await page.mouse.move(900, 80, { steps: 3 });
      await pause(300);
      assert.match(await textOf(page, "#story"), /^21 juin, position 5 sur 16 :/);
      await page.mouse.click(900, 80);
      await page.waitForFunction(() => window.sunpathViewer.story === "", { timeout: 5000 });
      assert.deepEqual(page.problems, []);
    } finally {
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("a turned view is kept across a new run, the button and a reload; the first view comes back", async () => {
    const directory = scratchDirectory();
    runSunpath(directory, PARIS);
    const viewer = await startViewer(directory);
    let page;
    try {
      page = await openPage(launched);
      await page.goto(viewer.address);
      await waitForState(page, "ready");
      assertSameView(await settledCamera(page), FIRST, "first view");
      // Turn the scene: a drag, held still before the release so that it
      // does not spin on.
      await page.mouse.move(600, 300);
      await page.mouse.down();
      await page.mouse.move(760, 360, { steps: 12 });
      await pause(400);
      await page.mouse.up();
      const turned = await settledCamera(page);
      assert.ok(turnedAway(turned), `the view turned: ${JSON.stringify(turned)}`);

      // A new run in the directory.
      let loads = await page.evaluate(() => window.sunpathViewer.loads);
      runSunpath(directory, "80 0 2 21 12 21 6");
      await waitForState(page, "ready", loads);
      assertSameView(await settledCamera(page), turned, "after a new run");
      // The date whose sun does not rise is named; a polar day has no sunset.
      const lines = await page.$$eval("#dates li", (items) =>
        items.map((item) => item.textContent.replace(/\u00a0/g, " ")));
      assert.deepEqual(lines, ["Date 1le soleil ne se l\u00e8ve pas ce jour-l\u00e0",
                               "21 juinle soleil ne se couche pas (24 h de jour)"]);
      assert.equal(await textOf(page, "#latitude"), "Latitude : 80\u00b0 N");
      // No date rises at all: the legend says so; the compass points stay.
      loads = await page.evaluate(() => window.sunpathViewer.loads);
      runSunpath(directory, "80 0 1 21 12");
      await waitForState(page, "ready", loads);
      assert.deepEqual(await page.$$eval("#dates li", (items) =>
        items.map((item) => item.textContent.replace(/\u00a0/g, " "))),
      ["Aucune position du soleille soleil ne se l\u00e8ve \u00e0 aucune des dates demand\u00e9es"]);
      assert.equal((await page.evaluate(() => window.sunpathViewer.compass)).length, 4);
      assertSameView(await settledCamera(page), turned, "after a run without sun");

      // The reload button, then a reload of the page itself.
      loads = await page.evaluate(() => window.sunpathViewer.loads);
      await page.click("#reload");
      await waitForState(page, "ready", loads);
      assertSameView(await settledCamera(page), turned, "after the reload button");
      await page.reload();
      await waitForState(page, "ready");
      assertSameView(await settledCamera(page), turned, "after a reload of the page");

      // "Vue de depart", then turned again and X_ITE's Home key.
      await page.click("#home");
      await assertViewComes(page, FIRST, "after Vue de d\u00e9part");
      await page.mouse.move(600, 300);
      await page.mouse.down();
      await page.mouse.move(450, 250, { steps: 12 });
      await pause(400);
      await page.mouse.up();
      assert.ok(turnedAway(await settledCamera(page)), "turned again");
      await page.keyboard.press("Home");
      await assertViewComes(page, FIRST, "after the Home key");
      assert.deepEqual(page.problems, []);
    } finally {
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("a phone held sideways: the legend folds and every marker stays in sight", async () => {
    const directory = scratchDirectory();
    runSunpath(directory, PARIS);
    const viewer = await startViewer(directory);
    let page;
    try {
      page = await openPage(launched, { width: 740, height: 360 });
      await page.goto(viewer.address);
      await waitForState(page, "ready");
      assert.equal(await page.$eval("#legend-body", (element) => element.hidden), true);
      await assertMarkersInSight(page, readListing(directory), 740, 360);
      // Unfolded on demand.
      await page.click("#fold");
      assert.equal(await page.$eval("#legend-body", (element) => element.hidden), false);
      assert.deepEqual(page.problems, []);
    } finally {
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("no scene yet: the message wraps and scrolls at 400 px; the scene appears once written", async () => {
    const directory = scratchDirectory();
    const viewer = await startViewer(directory);
    let page;
    try {
      page = await openPage(launched, { width: 400, height: 300 });
      await page.goto(viewer.address);
      await waitForState(page, "missing");
      const text = await textOf(page, "#message");
      assert.match(text, /Sun_path\.wrl/);
      assert.match(text, /printf '48\.85 2\.35 3 21 6 21 3 21 12\\n' \| sunpath/);
      const fits = await page.$eval("#message", (element) => {
        const pre = element.querySelector("pre");
        element.scrollTop = 10000;
        return {
          wide: element.scrollWidth <= element.clientWidth && pre.scrollWidth <= pre.clientWidth,
          scrolled: element.scrollTop > 0,
        };
      });
      assert.deepEqual(fits, { wide: true, scrolled: true });
      runSunpath(directory, "45 0 1 21 6");
      await waitForState(page, "ready");
      assert.deepEqual(page.problems, []);
    } finally {
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("a scene X_ITE cannot read is named, and read again only once it changes", async () => {
    const directory = scratchDirectory();
    fs.writeFileSync(path.join(directory, "Sun_path.wrl"), "#VRML V2.0 utf8\r\nShape { geometry Sphere { radius }\r\n");
    const viewer = await startViewer(directory);
    let page;
    try {
      page = await openPage(launched);
      await page.goto(viewer.address);
      await waitForState(page, "unreadable");
      assert.match(await textOf(page, "#failure"), /Sun_path\.wrl/);
      const reads = () => viewer.requests.filter((line) => line.startsWith("GET /scene/Sun_path.wrl")).length;
      const before = reads();
      await pause(3000);
      assert.equal(reads(), before, "no new read of an unchanged scene");
      runSunpath(directory, "45 0 1 21 6");
      await waitForState(page, "ready");
      assert.ok(!page.problems.some((problem) => problem.startsWith("page error")), page.problems.join("\n"));
    } finally {
      await stopViewer(viewer);
      await page?.close();
    }
  });

  test("without WebGL: a message naming WebGL, and no more requests for the scene", async () => {
    const directory = scratchDirectory();
    runSunpath(directory, PARIS);
    const viewer = await startViewer(directory);
    let blind;
    try {
      blind = await launchBrowser(KIND, { webgl: false });
      const page = await openPage(blind);
      await page.goto(viewer.address);
      await waitForState(page, "no-webgl");
      assert.match(await textOf(page, "#failure"), /WebGL/);
      // The page asks for the scene once as it starts, while X_ITE starts.
      const asked = viewer.requests.filter((line) => line.includes("/scene/")).length;
      assert.ok(asked <= 2, `${asked} requests as the page started`);
      await pause(2500);
      assert.equal(viewer.requests.filter((line) => line.includes("/scene/")).length, asked);
      assert.ok(!page.problems.some((problem) => problem.startsWith("page error")), page.problems.join("\n"));
      await page.close();
    } finally {
      await stopViewer(viewer);
      if (blind) {
        await blind.close();
        assert.equal(fs.existsSync(blind.profile), false, "the profile is removed");
      }
    }
  });
});
