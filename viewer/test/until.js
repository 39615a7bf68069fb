// How the viewer's tests wait for what they expect: a condition polled a
// few tens of milliseconds apart, never a fixed pause.
"use strict";

// Waits until a condition holds (reading what it looks at first, when that
// takes a step of its own); fails after a bound far above any wait a test
// expects, saying what it waited for.
async function until(condition, what, bound = 30000, read = async () => {}) {
  const started = Date.now();
  await read();
  while (!condition()) {
    if (Date.now() - started > bound) {
      throw new Error(`still waiting after ${bound} ms: ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    await read();
  }
}

module.exports = { until };
