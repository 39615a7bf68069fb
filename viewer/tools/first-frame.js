// Prints how long the page takes, from the start of its loading to the first
// frame whose pixels show the markers of every listed date. A measurement to
// read, not a test: nothing fails on a slow machine.
// Usage: node tools/first-frame.js DIRECTORY [RUNS]
"use strict";

const { launchChromium, markerPixels, startViewer, stopViewer } = require("../test/browser.js");

async function main() {
  const directory = process.argv[2];
  const runs = Number(process.argv[3] || 5);
  if (!directory) {
    throw new Error("usage: node tools/first-frame.js DIRECTORY [RUNS]");
  }
  const viewer = await startViewer(directory);
  const chromium = await launchChromium();
  const times = [];
  try {
    for (let run = 0; run < runs; ++run) {
      const page = await chromium.newPage();
      await page.goto(viewer.address);
      // Milliseconds since the navigation started, once a frame has been
      // drawn after the scene was ready; then the pixels must show it.
      let elapsed = 0;
      for (;;) {
        elapsed = await page.evaluate(() => new Promise((resolve) => {
          const check = () => {
            if (window.sunpathViewer && window.sunpathViewer.status === "ready") {
              requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
            } else {
              setTimeout(check, 5);
            }
          };
          check();
        }));
        const pixels = await markerPixels(page);
        if (pixels.yellow > 500 && pixels.magenta > 500 && pixels.red > 500) {
          break;
        }
        if (elapsed > 60000) {
          throw new Error("no markers after 60 s");
        }
      }
      times.push(Math.round(elapsed));
      await page.close();
    }
  } finally {
    await chromium.close();
    await stopViewer(viewer);
  }
  times.sort((a, b) => a - b);
  console.log(`first frame with the markers (ms): ${times.join(" ")}`);
  console.log(`median: ${times[Math.floor(times.length / 2)]} ms over ${times.length} loads`);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
