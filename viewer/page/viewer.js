// Shows the directory's Sun_path.wrl in X_ITE as the program wrote it, with
// a first view from the south, a legend read from the scene's own date
// labels, and a new run picked up as soon as the file changes.
"use strict";

(function () {
  const SCENE_URL = "/scene/Sun_path.wrl";
  const CHECK_EVERY_MS = 1000;

  const canvas = document.getElementById("scene");
  const legend = document.getElementById("legend");
  const dates = document.getElementById("dates");
  const message = document.getElementById("message");
  const browser = X3D.getBrowser(canvas);

  // What the page is showing, for people and for the tests.
  const state = { status: "loading", loads: 0, legend: [], tag: null };
  window.sunpathViewer = state;

  function show(status) {
    state.status = status;
    document.body.dataset.state = status;
    message.hidden = status !== "missing";
    legend.hidden = status !== "ready";
  }

  // The first view: a little above the horizon, outside the dome, on the
  // side from which the date labels read the right way round (the scene's
  // +z side; the sun's noon positions lie toward -z at northern latitudes).
  function addFirstView(scene) {
    const viewpoint = scene.createNode("Viewpoint");
    viewpoint.description = "Vue d'ensemble";
    viewpoint.position = new X3D.SFVec3f(0, 2.6, 10);
    viewpoint.orientation = new X3D.SFRotation(1, 0, 0, -0.22);
    viewpoint.centerOfRotation = new X3D.SFVec3f(0, 0.8, 0);
    const navigation = scene.createNode("NavigationInfo");
    navigation.type = new X3D.MFString("EXAMINE", "ANY");
    scene.rootNodes.push(navigation);
    scene.rootNodes.push(viewpoint);
    viewpoint.set_bind = true;
  }

  function colourText(colour) {
    const part = (value) => Math.round(Math.min(1, Math.max(0, value)) * 255);
    return `rgb(${part(colour.r)}, ${part(colour.g)}, ${part(colour.b)})`;
  }

  // The legend comes from the labels the program wrote: each date's label is
  // a Transform at (1, -N, 0) holding a Text with the date and its colour.
  function readLegend(scene) {
    const found = new Map();
    for (const node of scene.rootNodes) {
      if (!node || node.getNodeTypeName() !== "Transform" || node.children.length === 0) {
        continue;
      }
      const shape = node.children[0];
      if (!shape || shape.getNodeTypeName() !== "Shape" || !shape.geometry ||
          shape.geometry.getNodeTypeName() !== "Text") {
        continue;
      }
      const number = Math.round(-node.translation.y);
      const text = String(shape.geometry.string[0] || "").trim();
      const material = shape.appearance && shape.appearance.material;
      if (!found.has(number) && material) {
        found.set(number, { number, text, colour: colourText(material.diffuseColor) });
      }
    }
    return [...found.values()].sort((a, b) => a.number - b.number);
  }

  function showLegend(entries) {
    dates.replaceChildren(...entries.map((entry) => {
      const item = document.createElement("li");
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.background = entry.colour;
      item.append(swatch, `Date ${entry.number} : ${entry.text}`);
      item.dataset.colour = entry.colour;
      return item;
    }));
    state.legend = entries;
  }

  async function sceneTag() {
    const response = await fetch(SCENE_URL, { method: "HEAD", cache: "no-store" });
    return response.ok ? response.headers.get("ETag") || "present" : null;
  }

  async function load() {
    const tag = await sceneTag();
    state.tag = tag;
    if (tag === null) {
      await browser.replaceWorld(null);
      showLegend([]);
      show("missing");
      return;
    }
    show("loading");
    // The tag in the address makes each new run a new load, past any cache.
    await browser.loadURL(new X3D.MFString(`${SCENE_URL}?v=${encodeURIComponent(tag)}`));
    const scene = browser.currentScene;
    addFirstView(scene);
    showLegend(readLegend(scene));
    state.loads += 1;
    show("ready");
  }

  let busy = false;
  async function refresh(force) {
    if (busy) {
      return;
    }
    busy = true;
    try {
      if (force || (await sceneTag()) !== state.tag) {
        await load();
      }
    } catch (error) {
      // The file may be replaced while it is read: the next check retries.
      state.tag = "retry";
    } finally {
      busy = false;
    }
  }

  document.getElementById("reload").addEventListener("click", () => refresh(true));
  refresh(true);
  setInterval(() => refresh(false), CHECK_EVERY_MS);
})();
