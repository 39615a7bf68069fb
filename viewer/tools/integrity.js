// Keeps right the integrity (subresource integrity, sha384) that the page's
// scripts and style sheets are loaded with: the browser runs none whose bytes
// differ from what the page names. Every quoted "/page/NAME.js",
// "/page/NAME.css" or "/x_ite/x_ite.min.js" in the page's files carries its
// "sha384-..." on the same line (index.html's integrity attributes, the
// scripts' tables of what they load later); as a script's hash sits in
// another that is hashed in turn, the hashes are computed again until none
// changes.
// Usage: node tools/integrity.js [--check] [PAGE [XITE]]
//   rewrites the hashes that are out of date in PAGE (viewer/page) against
//   the files of PAGE and XITE (X_ITE's dist); with --check, changes
//   nothing, lists them and exits 1.
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const REFERENCE = /"\/(page|x_ite)\/([A-Za-z0-9_.-]+\.(?:js|css))"([^\n]*?)sha384-[A-Za-z0-9+/]*={0,2}/g;
const NAMED = /"\/(?:page|x_ite)\/[A-Za-z0-9_.-]+\.(?:js|css)"/g;
const MAX_PASSES = 10;

const hashOf = (bytes) => `sha384-${crypto.createHash("sha384").update(bytes).digest("base64")}`;

// Brings the hashes of the page's files up to date, in memory. Returns the
// files' new texts by name, what was out of date, and the references that
// carry no hash.
function update(pageDirectory, xiteDirectory) {
  const names = fs.readdirSync(pageDirectory).filter((name) => /\.(?:html|js|css)$/.test(name)).sort();
  const texts = new Map(names.map((name) => [name, fs.readFileSync(path.join(pageDirectory, name), "utf8")]));
  const bytesOf = (area, name) => (area === "page" && texts.has(name) ? Buffer.from(texts.get(name), "utf8") :
    fs.readFileSync(path.join(area === "page" ? pageDirectory : xiteDirectory, name)));
  const stale = new Set();
  for (let pass = 0; ; ++pass) {
    let changed = false;
    for (const [name, text] of texts) {
      const updated = text.replace(REFERENCE, (whole, area, file, between) => {
        const fresh = `"/${area}/${file}"${between}${hashOf(bytesOf(area, file))}`;
        if (fresh !== whole) {
          stale.add(`${name}: /${area}/${file}`);
        }
        return fresh;
      });
      if (updated !== text) {
        texts.set(name, updated);
        changed = true;
      }
    }
    if (!changed) {
      break;
    }
    if (pass === MAX_PASSES) {
      throw new Error("the hashes never settle: does a file name its own hash?");
    }
  }
  const unhashed = [];
  for (const [name, text] of texts) {
    text.split("\n").forEach((line, i) => {
      for (const reference of line.match(NAMED) || []) {
        if (!/sha384-/.test(line.slice(line.indexOf(reference)))) {
          unhashed.push(`${name}:${i + 1}: ${reference}`);
        }
      }
    });
  }
  return { texts, stale: [...stale].sort(), unhashed };
}

function main() {
  const words = process.argv.slice(2);
  const check = words[0] === "--check";
  const [pageDirectory = path.join(__dirname, "..", "page"),
    xiteDirectory = path.join(__dirname, "..", "node_modules", "x_ite", "dist")] = check ? words.slice(1) : words;
  const { texts, stale, unhashed } = update(pageDirectory, xiteDirectory);
  for (const line of unhashed) {
    process.stderr.write(`no integrity beside ${line}\n`);
  }
  if (check) {
    for (const line of stale) {
      process.stderr.write(`integrity out of date in ${line}\n`);
    }
    if (stale.length > 0 || unhashed.length > 0) {
      process.stderr.write("run: node viewer/tools/integrity.js\n");
      process.exit(1);
    }
    return;
  }
  for (const [name, text] of texts) {
    const file = path.join(pageDirectory, name);
    if (fs.readFileSync(file, "utf8") !== text) {
      fs.writeFileSync(file, text);
      process.stdout.write(`updated ${file}\n`);
    }
  }
  process.exit(unhashed.length > 0 ? 1 : 0);
}

main();
