// Shows the directory's Sun_path.wrl in X_ITE with what a person needs to
// read it, each part from its own script: the reading and following of the
// directory (page/loading.js), the refusal of anything the program never
// writes before X_ITE sees it (page/guard.js), what is added to the scene in
// memory (page/additions.js), the legend (page/legend.js), the stories of
// the positions (page/pointing.js), all of them read from the positions
// (page/sky.js). Here: X_ITE's canvas, the page's state, and a new scene
// put together from those parts. A new run is picked up as soon as the file
// changes, in the view the person had turned to. What the page offers for
// reading and learning (page/learning.js and the scripts it uses) loads once
// the first scene is drawn, so that the first frame never waits for it.
"use strict";

// Started once the page is parsed, X_ITE and the parts with it.
function startSunpathViewer() {
  const SCENE_NAME = "Sun_path.wrl";
  const loading = window.SunpathLoading;
  const additions = window.SunpathAdditions;
  const guard = window.SunpathGuard;
  const message = document.getElementById("message");
  const failure = document.getElementById("failure");
  const refusalNote = document.getElementById("refusal");

  // The tab's storage, which a browser may refuse: the view then lives in
  // memory only.
  let storage = null;
  try {
    storage = window.sessionStorage;
  } catch {
    storage = null;
  }
  const memory = additions.createViewMemory(storage);
  // What the page is showing, for people and for the tests.
  const state = {
    status: "loading",
    loads: 0,
    legend: [],
    latitude: null,
    compass: [],
    story: "",
    // Why the last scene read was refused ("" once one is shown), and how
    // many have been.
    refusal: "",
    refusals: 0,
    // Whether the parts for reading and learning have started.
    learning: false,
    // The validator of the scene shown; undefined until a first answer.
    tag: undefined,
    // Whether the page checks the directory for a new scene every second.
    following: false,
    get view() {
      return memory.view;
    },
  };
  window.sunpathViewer = state;

  const legend = window.SunpathLegend.createLegend(document, window);
  let stories = null;

  function show(status) {
    state.status = status;
    document.body.dataset.state = status;
    message.hidden = status !== "missing";
    failure.hidden = status !== "unreadable" && status !== "no-webgl" && status !== "refused";
    if (status !== "ready") {
      refusalNote.hidden = true;
    }
    legend.setShown(status === "ready");
    if (status !== "ready" && stories) {
      stories.hide(true);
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

  stories = window.SunpathPointing.createStories({
    canvas,
    element: document.getElementById("story"),
    announcer: document.getElementById("announce"),
    window,
    told: (text) => {
      state.story = text;
    },
  });

  // The scene is read from its text; the globe's image beside it.
  browser.baseURL = new URL("/scene/", window.location.href).href;

  // The scene is VRML. X_ITE would first try it as XML, which Firefox reports
  // as an XML parsing error in the console on every load.
  if (X3D.GoldenGate && X3D.VRMLParser) {
    X3D.GoldenGate.removeParsers(
      ...X3D.GoldenGate.getParsers().filter((parser) => parser !== X3D.VRMLParser));
  }

  function sayUnreadable(text) {
    sayFailure("unreadable", `La sc\u00e8ne ${SCENE_NAME} n'a pas pu \u00eatre lue`, text);
  }

  function sayXiteFailed(error) {
    sayUnreadable(`X_ITE n'a pas pu lire le fichier ${SCENE_NAME} de ce r\u00e9pertoire ` +
      `(${error && error.message ? error.message : error}). La page le relira d\u00e8s qu'il ` +
      "changera, par exemple apr\u00e8s une nouvelle ex\u00e9cution de sunpath.");
  }

  // A scene holding what the program never writes: X_ITE never sees it. The
  // scene shown, if any, stays, with a note beside it.
  function sayRefused(text) {
    state.refusal = text;
    state.refusals += 1;
    if (state.status === "ready") {
      document.getElementById("refusal-text").textContent = text;
      refusalNote.hidden = false;
    } else {
      sayFailure("refused", `La sc\u00e8ne ${SCENE_NAME} n'est pas montr\u00e9e`, text);
    }
  }

  // The parts for reading and learning, in the order they need each other,
  // loaded once the first scene has been drawn; then started, and handed
  // each scene shown (null for none).
  // Each with the hash of its bytes (subresource integrity), which
  // tools/integrity.js keeps right.
  const LATER = [
    ["/page/course.js", "sha384-6Zxkkts8DRgTYI4kqi4RrXK73bXeBrJdIbaJMuIJSPIlIkY6WpISX2er6kfv/UHM"],
    ["/page/marks.js", "sha384-VsFaUaIEnWis41q6EFXTaoFUsme0IZ+bIHh1Wr1Nj36GH22detYk7eoRcf++BCzq"],
    ["/page/walk.js", "sha384-Ec30g/diG2gZ6dqtPMzV5RAFl/VGWAGjBraUClKY4TbvPB7oaRBOvS0qNAp30Yp3"],
    ["/page/table.js", "sha384-VR0rTgOhYHr57eByG2h4K2h5uv5/YgpQ+eCk71M4U436hsxr/e4gx28lv7D5aoAq"],
    ["/page/play.js", "sha384-JHSO10o2b3l7S0kJIksslLSdu7bktpQu4qb1cc4AMwNFGhB228EvGrH27cRVfwAq"],
    ["/page/image.js", "sha384-9paltBbG517Tol1HZXZp+Cv0htPEyKWpK28SOdhWOw7WLkwpKMAKtfK+vAa1sJAR"],
    ["/page/learning.js", "sha384-gcKUq5ZSxw04Qim8G9VQRKDZVQMs45hzJWP4yq1MPPPGNfinENx24/duwNCMMlN5"],
  ];
  let learning = null;
  let asked = false;
  let current = null;

  function loadLater() {
    for (const [address, integrity] of LATER) {
      const script = document.createElement("script");
      script.src = address;
      script.integrity = integrity;
      script.async = false;
      if (address.endsWith("/learning.js")) {
        script.addEventListener("load", () => {
          learning = window.SunpathLearning.start({
            X3D, browser, canvas, host: document.getElementById("scene"), stories, document, window, state,
          });
          learning.showScene(current);
          state.learning = true;
        });
      }
      document.head.append(script);
    }
  }

  // Once X_ITE has drawn the first scene and the frame after it, when the
  // browser is idle: nothing of it competes with the scene's first frames.
  function handOn(shown) {
    current = shown;
    if (learning) {
      learning.showScene(shown);
    } else if (shown && !asked) {
      asked = true;
      const idle = window.requestIdleCallback ?
        (run) => window.requestIdleCallback(run, { timeout: 1000 }) : (run) => window.setTimeout(run, 0);
      browser.nextFrame().then(() => window.requestAnimationFrame(() =>
        window.requestAnimationFrame(() => idle(loadLater))));
    }
  }

  // Shows a scene as read (or none): everything the page adds goes into the
  // world before it is shown, so that its first frame holds all of it. A
  // scene refused or unreadable keeps its validator: it is read again once
  // it changes.
  async function showScene(fetched) {
    state.tag = fetched ? fetched.tag : null;
    if (!fetched) {
      state.refusal = "";
      await browser.replaceWorld(null);
      show("missing");
      handOn(null);
      return;
    }
    if (fetched.refused && fetched.refused !== "too-large") {
      // There, but the server may not read it: not "no scene".
      state.refusal = "";
      sayUnreadable(`Le serveur n'a pas le droit de lire le fichier ${SCENE_NAME} de ce r\u00e9pertoire ` +
        `(permission refus\u00e9e, ${fetched.refused}) : il est l\u00e0, mais la page ne peut pas le montrer. ` +
        "Rendez-le lisible par l'utilisateur qui a lanc\u00e9 sunpath-view (ls -l montre ses droits) ; " +
        "la page le relira d\u00e8s qu'il changera.");
      handOn(null);
      return;
    }
    const refusal = fetched.refused ? guard.tooLarge(fetched.size) : guard.inspect(fetched.text);
    if (refusal) {
      if (refusal.kind === "foreign" || refusal.kind === "too-large") {
        sayRefused(guard.describe(SCENE_NAME, refusal, state.status === "ready"));
      } else {
        state.refusal = "";
        sayUnreadable(guard.describe(SCENE_NAME, refusal));
        handOn(null);
      }
      return;
    }
    state.refusal = "";
    refusalNote.hidden = true;
    show("loading");
    let shown;
    try {
      const scene = await browser.createX3DFromString(`${fetched.text}\n${additions.COMPASS_VRML}`);
      const found = additions.findDates(X3D, scene);
      const latitude = additions.readSky(found);
      state.compass = additions.readCompass(scene);
      stories.addTo(scene, found);
      additions.addViews(X3D, scene, memory);
      await browser.replaceWorld(scene);
      const told = legend.show(found, latitude);
      state.latitude = told.latitude;
      state.legend = told.entries;
      shown = { scene, found, latitude, latitudeText: told.latitude, entries: told.entries };
    } catch (error) {
      sayXiteFailed(error);
      handOn(null);
      return;
    }
    state.loads += 1;
    show("ready");
    handOn(shown);
  }

  const fetcher = (url, options) => window.fetch(url, options);
  const follower = loading.createFollower({
    first: loading.firstScene,
    read: () => loading.readScene(fetcher),
    readTag: () => loading.sceneTag(fetcher),
    show: showScene,
  });

  document.getElementById("home").addEventListener("click", () => browser.firstViewpoint());
  document.getElementById("reload").addEventListener("click", () => follower.refresh(true));
  follower.refresh(true);
  setInterval(() => follower.refresh(false), loading.CHECK_EVERY_MS);
  state.following = true;
}

startSunpathViewer();
