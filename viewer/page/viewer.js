// Shows the directory's Sun_path.wrl in X_ITE and adds, in memory only, what
// a person needs to read it: compass points on the horizon, labels that face
// the viewer, the story of each sun position when it is pointed at or
// tapped, and a legend read from the positions themselves (page/sky.js). A
// new run is picked up as soon as the file changes, in the view the person
// had turned to.
"use strict";

// Started as soon as the page is parsed, X_ITE with it.
function startSunpathViewer() {
  const SCENE_NAME = "Sun_path.wrl";
  const CHECK_EVERY_MS = 1000;
  const VIEW_STORE = "sunpath-view.camera";
  const SMALL_SCREEN = "(max-width: 820px), (max-height: 520px)";
  // The first view: a little above the horizon, outside the dome, on the
  // north side (scene +z) looking south, so that east is on the left and the
  // noon positions of northern latitudes face the viewer.
  const FIRST_VIEW = {
    position: [0, 2.6, 10],
    orientation: [1, 0, 0, -0.22],
    centerOfRotation: [0, 0.8, 0],
  };
  // Compass points on the horizon, just outside the dome: scene +x is west,
  // +z north.
  const COMPASS_POINTS = [["N", 0, 3.6], ["S", 0, -3.6], ["E", -3.6, 0], ["O", 3.6, 0]];

  const sky = window.SunpathSky;
  const legend = document.getElementById("legend");
  const hint = document.getElementById("hint");
  const legendBody = document.getElementById("legend-body");
  const fold = document.getElementById("fold");
  const latitudeLine = document.getElementById("latitude");
  const dates = document.getElementById("dates");
  const story = document.getElementById("story");
  const message = document.getElementById("message");
  const failure = document.getElementById("failure");

  let folded = false;
  // The story a tap or a click keeps shown, and where the pointer is.
  let pinned = null;
  let pointer = { x: 0, y: 0 };

  // What the page is showing, for people and for the tests.
  const state = {
    status: "loading",
    loads: 0,
    legend: [],
    latitude: null,
    compass: [],
    story: "",
    // The validator of the scene shown; undefined until a first answer.
    tag: undefined,
    view: readSavedView(),
  };
  window.sunpathViewer = state;

  function show(status) {
    state.status = status;
    document.body.dataset.state = status;
    message.hidden = status !== "missing";
    failure.hidden = status !== "unreadable" && status !== "no-webgl";
    legend.hidden = status !== "ready";
    hint.hidden = status !== "ready" || folded;
    if (status !== "ready") {
      hideStory(true);
    }
  }

  function sayFailure(status, title, text) {
    document.getElementById("failure-title").textContent = title;
    document.getElementById("failure-text").textContent = text;
    show(status);
  }

  // X_ITE draws with WebGL 2; without it X_ITE makes no browser for its
  // canvas, and nothing would ever be drawn: the page says so instead, and
  // asks the server for nothing more. The canvas stands in a shadow root of
  // its own, out of sight of X_ITE's start, which would otherwise throw an
  // error for a canvas without a browser.
  let browser = null;
  const canvas = document.createElement("x3d-canvas");
  if (typeof X3D !== "undefined") {
    for (const [name, value] of [["splashScreen", "false"], ["notifications", "false"],
      ["contextMenu", "false"], ["debug", "false"], ["update", "auto"],
      ["style", "display: block; width: 100vw; height: 100vh;"]]) {
      canvas.setAttribute(name, value);
    }
    document.getElementById("scene").attachShadow({ mode: "open" }).append(canvas);
    try {
      browser = X3D.getBrowser(canvas) || null;
    } catch {
      browser = null;
    }
  }
  if (!browser) {
    sayFailure("no-webgl",
      "Ce navigateur ne peut pas dessiner la sc\u00e8ne : WebGL n'y est pas disponible",
      "La sc\u00e8ne en trois dimensions est dessin\u00e9e avec WebGL 2, que ce navigateur n'offre pas " +
      "ici (navigateur sans \u00e9cran, bureau \u00e0 distance, acc\u00e9l\u00e9ration graphique coup\u00e9e). " +
      "Activez WebGL ou l'acc\u00e9l\u00e9ration graphique dans ses r\u00e9glages, ou ouvrez cette " +
      "adresse dans un autre navigateur.");
    return;
  }

  // The scene is read from its text; the globe's image beside it.
  browser.baseURL = new URL("/scene/", window.location.href).href;

  // The scene is VRML. X_ITE would first try it as XML, which Firefox reports
  // as an XML parsing error in the console on every load.
  if (X3D.GoldenGate && X3D.VRMLParser) {
    X3D.GoldenGate.removeParsers(
      ...X3D.GoldenGate.getParsers().filter((parser) => parser !== X3D.VRMLParser));
  }

  // The camera, kept across new runs and reloads of the page (in this tab).
  function readSavedView() {
    try {
      const view = JSON.parse(sessionStorage.getItem(VIEW_STORE));
      const numbers = (list, length) => Array.isArray(list) && list.length === length &&
        list.every((value) => Number.isFinite(value));
      if (view && numbers(view.position, 3) && numbers(view.orientation, 4) &&
          numbers(view.centerOfRotation, 3)) {
        return view;
      }
    } catch {
      // No storage, or something else in it: the first view then.
    }
    return null;
  }

  let saving = null;
  function keepView(part, value) {
    const view = state.view ? { ...state.view } : { ...FIRST_VIEW };
    view[part] = value;
    state.view = view;
    if (saving === null) {
      saving = setTimeout(() => {
        saving = null;
        try {
          sessionStorage.setItem(VIEW_STORE, JSON.stringify(state.view));
        } catch {
          // Storage may be refused; the view is still kept in memory.
        }
      }, 200);
    }
  }

  const vector = (values) => new X3D.SFVec3f(...values);

  function viewpointAt(scene, view) {
    const viewpoint = scene.createNode("Viewpoint");
    viewpoint.position = vector(view.position);
    viewpoint.orientation = new X3D.SFRotation(...view.orientation);
    viewpoint.centerOfRotation = vector(view.centerOfRotation);
    return viewpoint;
  }

  // The first view, named so that X_ITE's Home key and the "Vue de d\u00e9part"
  // button return to it; the person's last view, when there is one, comes
  // before it, unnamed: a new world binds its first viewpoint. A sensor as
  // large as the sky follows the camera.
  function addViews(scene) {
    const navigation = scene.createNode("NavigationInfo");
    navigation.type = new X3D.MFString("EXAMINE", "ANY");
    scene.rootNodes.push(navigation);
    if (state.view) {
      scene.rootNodes.push(viewpointAt(scene, state.view));
    }
    const first = viewpointAt(scene, FIRST_VIEW);
    first.description = "Vue de d\u00e9part";
    scene.rootNodes.push(first);

    const camera = scene.createNode("ProximitySensor");
    camera.size = new X3D.SFVec3f(1000, 1000, 1000);
    camera.addFieldCallback("view", "position_changed",
      (value) => keepView("position", [value.x, value.y, value.z]));
    camera.addFieldCallback("view", "orientation_changed",
      (value) => keepView("orientation", [value.x, value.y, value.z, value.angle]));
    camera.addFieldCallback("view", "centerOfRotation_changed",
      (value) => keepView("centerOfRotation", [value.x, value.y, value.z]));
    scene.rootNodes.push(camera);
  }

  // Texts that always face the viewer, so that they never read mirrored or
  // edge-on, whatever the turn.
  function facingViewer(scene, children) {
    const billboard = scene.createNode("Billboard");
    billboard.axisOfRotation = new X3D.SFVec3f(0, 0, 0);
    for (const child of children) {
      billboard.children.push(child);
    }
    return billboard;
  }

  // The letters, as VRML read with the scene's own text (in memory), so
  // that they are part of the world from its first frame and each Text has
  // its font style from the start.
  const COMPASS_VRML = COMPASS_POINTS.map(([letter, x, z], i) => `
DEF SunpathViewCompass${letter} Transform {
  translation ${x} 0.25 ${z}
  children Billboard {
    axisOfRotation 0 0 0
    children Shape {
      appearance ${i === 0 ? "DEF SunpathViewCompassLook Appearance { material Material { " +
        "diffuseColor 0 0 0 emissiveColor 0.85 0.9 1 } }" : "USE SunpathViewCompassLook"}
      geometry Text {
        string "${letter}"
        fontStyle ${i === 0 ? "DEF SunpathViewCompassFont FontStyle { family \"SANS\" " +
          "justify [\"MIDDLE\", \"MIDDLE\"] size 0.45 }" : "USE SunpathViewCompassFont"}
      }
    }
  }
}`).join("") + "\n";

  function readCompass(scene) {
    state.compass = [];
    for (const [letter, x, z] of COMPASS_POINTS) {
      const place = scene.getNamedNode(`SunpathViewCompass${letter}`);
      place.children[0].children[0].pointerEvents = false;
      state.compass.push({ letter, position: [x, 0.25, z] });
    }
  }

  function colourText(colour) {
    const part = (value) => Math.round(Math.min(1, Math.max(0, value)) * 255);
    return `rgb(${part(colour.r)}, ${part(colour.g)}, ${part(colour.b)})`;
  }

  // Reads the program's scene: the markers of date N are Transforms whose
  // child is (or uses) the Shape "SphereN", in the order of the 16 positions;
  // its labels are Transforms at (1, -N, 0) holding a Text. The labels turn
  // to face the viewer; only the markers answer the pointer, so that the
  // dome around them does not hide those behind it.
  function readScene(scene) {
    const found = new Map();
    const entry = (number) => {
      if (!found.has(number)) {
        found.set(number, { number, label: null, colour: null, markers: [] });
      }
      return found.get(number);
    };
    for (const node of [...scene.rootNodes]) {
      if (!node) {
        continue;
      }
      const type = node.getNodeTypeName();
      if (type === "Shape") {
        node.pointerEvents = false;
        continue;
      }
      if (type !== "Transform" || node.children.length === 0) {
        continue;
      }
      const shape = node.children[0];
      if (!shape || shape.getNodeTypeName() !== "Shape") {
        continue;
      }
      const name = /^Sphere([1-3])$/.exec(shape.getNodeName());
      const material = shape.appearance && shape.appearance.material;
      if (name) {
        const date = entry(Number(name[1]));
        const t = node.translation;
        date.markers.push({ transform: node, position: sky.fromScene([t.x, t.y, t.z]) });
        if (!date.colour && material) {
          date.colour = colourText(material.diffuseColor);
        }
        continue;
      }
      shape.pointerEvents = false;
      if (shape.geometry && shape.geometry.getNodeTypeName() === "Text") {
        const date = entry(Math.round(-node.translation.y));
        if (date.label === null) {
          date.label = String(shape.geometry.string[0] || "");
        }
        if (!date.colour && material) {
          date.colour = colourText(material.diffuseColor);
        }
        const children = [...node.children];
        node.children = new X3D.MFNode(facingViewer(scene, children));
      }
    }
    return [...found.values()].filter((date) => date.number >= 1 && date.number <= 3)
      .sort((a, b) => a.number - b.number);
  }

  // Each date's readings from its 16 positions, and the latitude from all.
  function readSky(found) {
    const complete = found.filter((date) => date.markers.length === sky.SAMPLES);
    const latitude = sky.latitudeOf(complete.map((date) => date.markers.map((m) => m.position)));
    for (const date of found) {
      date.words = date.label !== null ? sky.dateInWords(date.label) : `Date ${date.number}`;
      date.description = latitude && date.markers.length === sky.SAMPLES ?
        sky.describePath(date.markers.map((m) => m.position), latitude.radians) : null;
    }
    return latitude;
  }

  // A text as shown: hours, numbers and their words never split across lines.
  function unbreakable(text) {
    return text
      .replace(/([0-9]+) h ([0-9]{2})/g, "$1\u00a0h\u00a0$2")
      .replace(/(lever|coucher|jour de|hauteur|azimut|position) /g, "$1\u00a0")
      .replace(/ sur ([0-9]+)/g, "\u00a0sur\u00a0$1")
      .replace(/\u00b0 \(/g, "\u00b0\u00a0(");
  }

  // The story of each position, shown while it is pointed at, and kept
  // after a tap or a click until the next one.
  function placeStory() {
    const margin = 8;
    const width = story.offsetWidth;
    const height = story.offsetHeight;
    let x = pointer.x + 14;
    let y = pointer.y + 14;
    if (x + width + margin > window.innerWidth) {
      x = Math.max(margin, pointer.x - 14 - width);
    }
    if (y + height + margin > window.innerHeight) {
      y = Math.max(margin, pointer.y - 14 - height);
    }
    story.style.left = `${x}px`;
    story.style.top = `${y}px`;
  }
  function showStory(text) {
    state.story = text;
    story.textContent = unbreakable(text);
    story.hidden = false;
    placeStory();
  }
  function hideStory(all) {
    if (all) {
      pinned = null;
    }
    if (pinned) {
      showStory(pinned);
      return;
    }
    state.story = "";
    story.hidden = true;
  }
  canvas.addEventListener("pointermove", (event) => {
    pointer = { x: event.clientX, y: event.clientY };
  }, true);
  canvas.addEventListener("pointerdown", (event) => {
    pointer = { x: event.clientX, y: event.clientY };
    if (pinned) {
      pinned = null;
      hideStory(false);
    }
  }, true);

  function addStories(scene, found) {
    for (const date of found) {
      if (!date.description) {
        continue;
      }
      date.markers.forEach((marker, k) => {
        const text = sky.storyOf(date.words, date.description.samples[k]);
        const sensor = scene.createNode("TouchSensor");
        sensor.addFieldCallback("story", "isOver", (over) => {
          if (over) {
            showStory(text);
          } else if (state.story === text) {
            hideStory(false);
          }
        });
        sensor.addFieldCallback("story", "touchTime", () => {
          pinned = text;
          showStory(text);
        });
        marker.transform.children.push(sensor);
      });
    }
  }

  function showLegend(found, latitude) {
    state.latitude = latitude ? sky.formatLatitude(latitude.typed, latitude.decimals) : null;
    latitudeLine.textContent = latitude ? `Latitude\u00a0: ${state.latitude}` : "";
    latitudeLine.hidden = !latitude;
    const highest = found.reduce((most, date) => Math.max(most, date.number), 0);
    const entries = [];
    for (let number = 1; number <= highest; ++number) {
      const date = found.find((candidate) => candidate.number === number);
      if (date && date.markers.length > 0) {
        entries.push({
          number,
          colour: date.colour,
          what: date.words,
          times: date.description ? sky.summaryOf(date.description) : "",
        });
      } else {
        // A date number below a listed one: its sun did not rise.
        entries.push({
          number,
          colour: null,
          what: `Date ${number}`,
          times: "le soleil ne se l\u00e8ve pas ce jour-l\u00e0",
        });
      }
    }
    if (entries.length === 0) {
      entries.push({
        number: 0,
        colour: null,
        what: "Aucune position du soleil",
        times: "le soleil ne se l\u00e8ve \u00e0 aucune des dates demand\u00e9es",
      });
    }
    dates.replaceChildren(...entries.map((entry) => {
      const item = document.createElement("li");
      const swatch = document.createElement("span");
      swatch.className = entry.colour ? "swatch" : "swatch none";
      if (entry.colour) {
        swatch.style.background = entry.colour;
        item.dataset.colour = entry.colour;
      }
      const what = document.createElement("span");
      what.className = "what";
      what.textContent = entry.what;
      const times = document.createElement("span");
      times.className = "times";
      times.textContent = unbreakable(entry.times);
      item.append(swatch, what, times);
      return item;
    }));
    state.legend = entries.map((entry) => ({ ...entry, text: `${entry.what} : ${entry.times}` }));
  }

  function sayUnreadable(error) {
    sayFailure("unreadable",
      `La sc\u00e8ne ${SCENE_NAME} n'a pas pu \u00eatre lue`,
      `X_ITE n'a pas pu lire le fichier ${SCENE_NAME} de ce r\u00e9pertoire ` +
      `(${error && error.message ? error.message : error}). La page le relira d\u00e8s qu'il ` +
      "changera, par exemple apr\u00e8s une nouvelle ex\u00e9cution de sunpath.");
  }

  // Shows a scene as read (or none): everything the page adds goes into the
  // world before it is shown, so that its first frame holds all of it. An
  // unreadable scene keeps its validator: it is read again once it changes.
  async function showScene(fetched) {
    state.tag = fetched ? fetched.tag : null;
    if (!fetched) {
      await browser.replaceWorld(null);
      show("missing");
      return;
    }
    show("loading");
    let scene;
    try {
      scene = await browser.createX3DFromString(`${fetched.text}\n${COMPASS_VRML}`);
      const found = readScene(scene);
      const latitude = readSky(found);
      readCompass(scene);
      addStories(scene, found);
      addViews(scene);
      await browser.replaceWorld(scene);
      showLegend(found, latitude);
    } catch (error) {
      sayUnreadable(error);
      return;
    }
    state.loads += 1;
    show("ready");
  }

  // One check at a time; a reload asked for during a check follows it.
  let busy = false;
  let forced = false;
  let first = true;
  async function refresh(force) {
    if (busy) {
      forced = forced || force;
      return;
    }
    busy = true;
    try {
      if (first) {
        first = false;
        await showScene(await window.sunpathFirstScene);
      } else if (force || (await window.sunpathSceneTag()) !== state.tag) {
        await showScene(await window.readSunpathScene());
      }
    } catch {
      // The server may be restarting: the next check tries again.
    } finally {
      busy = false;
    }
    if (forced) {
      forced = false;
      refresh(true);
    }
  }

  function setFolded(value) {
    folded = value;
    fold.setAttribute("aria-expanded", String(!folded));
    fold.textContent = folded ? "+" : "\u2212";
    fold.title = folded ? "D\u00e9plier la l\u00e9gende" : "Replier la l\u00e9gende";
    legendBody.hidden = folded;
    hint.hidden = folded || state.status !== "ready";
  }
  // On a small screen the legend starts folded, clear of the markers.
  setFolded(window.matchMedia(SMALL_SCREEN).matches);
  fold.addEventListener("click", () => setFolded(!folded));
  document.getElementById("home").addEventListener("click", () => browser.firstViewpoint());
  document.getElementById("reload").addEventListener("click", () => refresh(true));
  refresh(true);
  setInterval(() => refresh(false), CHECK_EVERY_MS);
}

startSunpathViewer();
