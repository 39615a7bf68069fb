// Takes a picture of the viewer's page in headless Chromium, once the scene
// of a directory is drawn: the README's picture.
// Usage: node tools/picture.js DIRECTORY OUTPUT.png
"use strict";

const { launchChromium, startViewer, stopViewer, waitForState } = require("../test/browser.js");

async function main() {
  const [directory, output] = process.argv.slice(2);
  if (!directory || !output) {
    throw new Error("usage: node tools/picture.js DIRECTORY OUTPUT.png");
  }
  const viewer = await startViewer(directory);
  const chromium = await launchChromium();
  try {
    const page = await chromium.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.goto(viewer.address);
    await waitForState(page, "ready");
    // Time for the globe's image to arrive and a few frames to be drawn.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1500)));
    await page.screenshot({ path: output, type: "png" });
  } finally {
    await chromium.close();
    await stopViewer(viewer);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
