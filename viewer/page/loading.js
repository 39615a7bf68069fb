// How the page reads the served directory and follows it: the scene's text
// with its validator, the validator alone for the checks every second, and
// the one-check-at-a-time loop that shows a new scene once the file changes.
// Loaded before X_ITE, so that the first scene is on its way while X_ITE
// loads and starts; loaded by Node as a module too (the tests).
(function (root, factory) {
  if (typeof module === "object" && module.exports) {
    module.exports = factory();
  } else {
    root.SunpathLoading = factory();
    // The first scene is asked for at once, while X_ITE loads and starts.
    root.SunpathLoading.firstScene =
      root.SunpathLoading.readScene((url, options) => root.fetch(url, options));
    root.SunpathLoading.firstScene.catch(() => {});
  }
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  const CHECK_EVERY_MS = 1000;

  // The validator of the scene the directory holds, or null.
  async function sceneTag(fetch) {
    const response = await fetch("/scene/status", { cache: "no-store" });
    if (!response.ok) {
      throw new Error(`/scene/status: ${response.status}`);
    }
    return (await response.json()).scene;
  }

  // What the directory holds: the scene's text and its validator, from one
  // answer, so that the page never shows one run's scene under another's
  // validator; null without a scene. /scene/status answers which scene there
  // is without an error when there is none. Any other failure (a server out
  // of descriptors answers 503) throws: no answer is not "no scene".
  async function readScene(fetch) {
    if ((await sceneTag(fetch)) === null) {
      return null;
    }
    const response = await fetch("/scene/Sun_path.wrl", { cache: "no-store" });
    if (response.status === 404) {
      return null;
    }
    if (!response.ok) {
      throw new Error(`/scene/Sun_path.wrl: ${response.status}`);
    }
    return { tag: response.headers.get("ETag"), text: await response.text() };
  }

  // Follows the directory: refresh(force) reads the scene and shows it when
  // forced or when its validator is no longer the one last read; the first
  // refresh shows the first scene, asked for earlier. One check at a time: a
  // forced refresh asked for during a check follows it. A check that fails
  // (the server restarting, or out of breath) changes nothing: the next one
  // tries again. seen is the validator of the scene last read (null for no
  // scene, undefined before a first answer), shown or not.
  function createFollower({ first, read, readTag, show }) {
    let seen;
    let busy = false;
    let forced = false;
    let pending = first;

    async function check(force) {
      let fetched;
      if (pending) {
        const asked = pending;
        pending = null;
        fetched = await asked;
      } else if (force || (await readTag()) !== seen) {
        fetched = await read();
      } else {
        return;
      }
      seen = fetched ? fetched.tag : null;
      await show(fetched);
    }

    async function refresh(force) {
      if (busy) {
        forced = forced || force;
        return;
      }
      busy = true;
      try {
        await check(force);
      } catch {
        // The next check tries again.
      } finally {
        busy = false;
      }
      if (forced) {
        forced = false;
        await refresh(true);
      }
    }

    return {
      refresh,
      get seen() {
        return seen;
      },
    };
  }

  return { CHECK_EVERY_MS, createFollower, readScene, sceneTag };
});
