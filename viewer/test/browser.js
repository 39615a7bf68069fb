// Starts the viewer and drives Debian's Chromium against it, for the tests
// and for the scripts that make the README picture and time the first frame.
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");

const VIEWER = path.join(__dirname, "..", "sunpath-view");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// Starts sunpath-view on a directory and resolves with its address, read
// from the first line it writes.
function startViewer(directory, extraArguments = []) {
  const server = childProcess.spawn(process.execPath,
    [VIEWER, "--no-open", "--port", "0", ...extraArguments, directory],
    { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once("line", (line) => resolve({ server, address: line.trim() }));
    server.once("exit", (code) => reject(new Error(`sunpath-view ended with ${code}`)));
  });
}

function stopViewer(viewer) {
  return new Promise((resolve) => {
    if (viewer.server.exitCode !== null) {
      resolve();
      return;
    }
    viewer.server.once("exit", resolve);
    viewer.server.kill("SIGINT");
  });
}

// Headless Chromium with software WebGL and none of its own network traffic.
async function launchChromium() {
  const puppeteer = require("puppeteer-core");
  const profile = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "sunpath-chromium-"));
  const chromium = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: [
      "--no-sandbox",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--disable-default-apps",
      "--use-angle=swiftshader",
      "--enable-unsafe-swiftshader",
      "--window-size=1024,768",
    ],
    defaultViewport: { width: 1024, height: 768 },
  });
  chromium.on("disconnected", () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {
      // Chromium may still be writing its profile as it ends; it is only a
      // scratch directory.
    }
  });
  return chromium;
}

// Waits until the page shows a scene (or the no-scene message), loaded more
// than a number of times.
async function waitForState(page, status, loadsAbove = 0, timeout = 60000) {
  await page.waitForFunction(
    (wanted, loads) => window.sunpathViewer && window.sunpathViewer.status === wanted &&
      (wanted !== "ready" || window.sunpathViewer.loads > loads),
    { timeout, polling: 50 }, status, loadsAbove);
}

// Counts the screenshot's pixels near each marker colour: yellow (date 1),
// magenta (date 2) and red (date 3), lit or in shade.
async function markerPixels(page) {
  const shot = await page.screenshot({ encoding: "base64", type: "png" });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data: pixels } = context.getImageData(0, 0, image.width, image.height);
    const counts = { yellow: 0, magenta: 0, red: 0 };
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (r < 120) {
        continue;
      }
      if (g > 0.75 * r && b < 0.35 * r) {
        counts.yellow += 1;
      } else if (b > 0.75 * r && g < 0.35 * r) {
        counts.magenta += 1;
      } else if (g < 0.25 * r && b < 0.25 * r) {
        counts.red += 1;
      }
    }
    return counts;
  }, shot);
}

module.exports = { CHROMIUM, launchChromium, markerPixels, startViewer, stopViewer, waitForState };
