// Pointing at the sun positions: the story of each position, shown beside
// the pointer while a marker is pointed at, and kept after a tap or a click
// until the next one. Loaded by the page as a script (window.SunpathPointing)
// and by Node as a module (the tests): storyPlace computes where the story
// stands, createStories gives the markers their sensors.
(function (root, factory) {
  if (typeof module === "object" && module.exports) {
    module.exports = factory(require("./sky.js"));
  } else {
    root.SunpathPointing = factory(root.SunpathSky);
  }
})(typeof self !== "undefined" ? self : this, function (sky) {
  "use strict";

  // From the pointer to the story's corner, and from the story to the
  // page's edges.
  const OFFSET = 14;
  const MARGIN = 8;

  // Where a story of the given size stands, for a pointer in a page of the
  // given size: below and right of the pointer, or above and left of it
  // where it would cross the page's edge, never above or left of the margin.
  function storyPlace(pointer, size, page) {
    let x = pointer.x + OFFSET;
    let y = pointer.y + OFFSET;
    if (x + size.width + MARGIN > page.width) {
      x = Math.max(MARGIN, pointer.x - OFFSET - size.width);
    }
    if (y + size.height + MARGIN > page.height) {
      y = Math.max(MARGIN, pointer.y - OFFSET - size.height);
    }
    return { x, y };
  }

  // The stories of a page: canvas is X_ITE's, element the story's box,
  // told(text) hears the story shown ("" for none). addTo(scene, found)
  // gives each marker of the dates described by readSky its sensor; show
  // and hide(all) show a story or take it away (all: the kept one too).
  function createStories({ canvas, element, window, told }) {
    let pinned = null;
    let pointer = { x: 0, y: 0 };
    let current = "";

    function show(text) {
      current = text;
      element.textContent = sky.unbreakable(text);
      element.hidden = false;
      const { x, y } = storyPlace(pointer, { width: element.offsetWidth, height: element.offsetHeight },
                                  { width: window.innerWidth, height: window.innerHeight });
      element.style.left = `${x}px`;
      element.style.top = `${y}px`;
      told(text);
    }

    function hide(all) {
      if (all) {
        pinned = null;
      }
      if (pinned) {
        show(pinned);
        return;
      }
      current = "";
      element.hidden = true;
      told("");
    }

    canvas.addEventListener("pointermove", (event) => {
      pointer = { x: event.clientX, y: event.clientY };
    }, true);
    canvas.addEventListener("pointerdown", (event) => {
      pointer = { x: event.clientX, y: event.clientY };
      if (pinned) {
        pinned = null;
        hide(false);
      }
    }, true);

    function addTo(scene, found) {
      for (const date of found) {
        if (!date.description) {
          continue;
        }
        date.markers.forEach((marker, k) => {
          const text = sky.storyOf(date.words, date.description.samples[k]);
          const sensor = scene.createNode("TouchSensor");
          sensor.addFieldCallback("story", "isOver", (over) => {
            if (over) {
              show(text);
            } else if (current === text) {
              hide(false);
            }
          });
          sensor.addFieldCallback("story", "touchTime", () => {
            pinned = text;
            show(text);
          });
          marker.transform.children.push(sensor);
        });
      }
    }

    return { addTo, hide, show };
  }

  return { createStories, storyPlace };
});
