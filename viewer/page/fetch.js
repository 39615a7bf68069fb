// How the page reads the served directory, loaded before X_ITE so that the
// first scene is on its way while X_ITE loads and starts.
"use strict";

// What the directory holds: the scene's text and its validator, from one
// answer, so that the page never shows one run's scene under another's
// validator; null without a scene. /scene/status answers which scene there
// is without an error when there is none.
window.readSunpathScene = async function () {
  const status = await fetch("/scene/status", { cache: "no-store" });
  if (!status.ok) {
    throw new Error(`/scene/status: ${status.status}`);
  }
  if ((await status.json()).scene === null) {
    return null;
  }
  const response = await fetch("/scene/Sun_path.wrl", { cache: "no-store" });
  if (!response.ok) {
    return null;
  }
  return { tag: response.headers.get("ETag"), text: await response.text() };
};

// The validator of the scene the directory holds, or null.
window.sunpathSceneTag = async function () {
  const response = await fetch("/scene/status", { cache: "no-store" });
  if (!response.ok) {
    throw new Error(`/scene/status: ${response.status}`);
  }
  return (await response.json()).scene;
};

// The first scene is asked for at once, while X_ITE loads and starts.
window.sunpathFirstScene = window.readSunpathScene();
window.sunpathFirstScene.catch(() => {});

