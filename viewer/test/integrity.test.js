// The hashes the page loads its own scripts and style sheets with
// (subresource integrity): right for the files as they are, and a changed
// script without its new hash is caught, naming the tool that brings them
// up to date.
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, test } = require("node:test");

const TOOL = path.join(__dirname, "..", "tools", "integrity.js");
const PAGE = path.join(__dirname, "..", "page");

const scratch = [];
after(() => {
  for (const place of scratch) {
    fs.rmSync(place, { recursive: true, force: true });
  }
});

const check = (...places) => childProcess.spawnSync(process.execPath, [TOOL, "--check", ...places],
                                                     { encoding: "utf8" });

test("every script and style sheet of the page is loaded with the hash of its bytes", () => {
  const result = check();
  assert.equal(result.status, 0, `${result.stderr}(a page script changed: run node viewer/tools/integrity.js)`);
  // Each of index.html's scripts and its style sheet, and each script and
  // sheet loaded later, carries one.
  const index = fs.readFileSync(path.join(PAGE, "index.html"), "utf8");
  const tags = index.match(/<(?:script|link rel="stylesheet")[^>]*>/g);
  assert.equal(tags.length, 9);
  for (const tag of tags) {
    assert.match(tag, / integrity="sha384-[A-Za-z0-9+/]{64}"/, tag);
  }
  const later = fs.readFileSync(path.join(PAGE, "viewer.js"), "utf8").match(/\["\/page\/[a-z]+\.js", "sha384-/g);
  assert.equal(later.length, 7);
});

test("a script changed without its hash is found, and the tool puts it right", () => {
  const page = fs.mkdtempSync(path.join(os.tmpdir(), "sunpath-integrity-"));
  scratch.push(page);
  fs.cpSync(PAGE, page, { recursive: true });
  const xite = path.join(__dirname, "..", "node_modules", "x_ite", "dist");
  for (const name of ["table.js", "guard.js", "scene.css"]) {
    fs.appendFileSync(path.join(page, name), "// changed\n");
  }
  const result = check(page, xite);
  assert.equal(result.status, 1);
  assert.equal(result.stderr,
    "integrity out of date in index.html: /page/guard.js\n" +
    "integrity out of date in index.html: /page/viewer.js\n" +
    "integrity out of date in viewer.js: /page/table.js\n" +
    "integrity out of date in viewer.js: /page/walk.js\n" +
    "integrity out of date in walk.js: /page/scene.css\n" +
    "run: node viewer/tools/integrity.js\n");
  const fixed = childProcess.spawnSync(process.execPath, [TOOL, page, xite], { encoding: "utf8" });
  assert.equal(fixed.status, 0, fixed.stderr);
  assert.equal(check(page, xite).status, 0);
  // A reference without a hash is named.
  fs.appendFileSync(path.join(page, "viewer.js"), 'const more = "/page/more.js";\n');
  const unhashed = check(page, xite);
  assert.equal(unhashed.status, 1);
  assert.match(unhashed.stderr, /^no integrity beside viewer\.js:[0-9]+: "\/page\/more\.js"\n/);
});
