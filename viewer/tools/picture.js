// Takes the README's picture of the viewer's page in headless Chromium, once
// the scene of a directory is drawn: the first view with its legend and
// compass points, a morning position of the first date pointed at.
// Usage: node tools/picture.js DIRECTORY OUTPUT.png
"use strict";

const { launchBrowser, openPage, projectFirstView, startViewer, stopViewer, waitForState } =
  require("../test/browser.js");
const { readListing } = require("../test/model.js");

const WIDTH = 960;
const HEIGHT = 640;

async function main() {
  const [directory, output] = process.argv.slice(2);
  if (!directory || !output) {
    throw new Error("usage: node tools/picture.js DIRECTORY OUTPUT.png");
  }
  const viewer = await startViewer(directory);
  const launched = await launchBrowser("chromium", { width: WIDTH, height: HEIGHT });
  try {
    const page = await openPage(launched, { width: WIDTH, height: HEIGHT });
    await page.goto(viewer.address);
    await waitForState(page, "ready");
    // The fifth position of the first date, in the morning sky.
    const [x, y, z] = Object.values(readListing(directory)[0][4]);
    const at = projectFirstView([x, z, -y], WIDTH, HEIGHT);
    await page.mouse.move(at.x, at.y, { steps: 3 });
    await page.waitForFunction(() => window.sunpathViewer.story !== "", { timeout: 10000 });
    // Time for the globe's image and a few frames.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await page.screenshot({ path: output, type: "png" });
    if (page.problems.length > 0) {
      throw new Error(page.problems.join("\n"));
    }
  } finally {
    await launched.close();
    await stopViewer(viewer);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
