// The viewer's web server: the page, the X_ITE browser that draws VRML, and
// the two files of one directory that sunpath writes, on 127.0.0.1 only.
// sunpath-view is a thin command over it; the tests and the measuring tools
// start it directly.
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const fsp = require("node:fs/promises");
const http = require("node:http");
const path = require("node:path");

// The two files of the scene's directory that may be served, and their types.
const SCENE_FILES = {
  "Sun_path.wrl": "model/vrml",
  "ndvi.fasir.199812.jpg": "image/jpeg",
};

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".ttf": "font/ttf",
  ".otf": "font/otf",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".wasm": "application/wasm",
  ".xml": "application/xml",
  ".txt": "text/plain; charset=utf-8",
};

// Larger than any scene, globe image or X_ITE file; a bigger file at one of
// the names is refused rather than read into memory.
const MAX_FILE_BYTES = 64 * 1024 * 1024;

// Nothing but this machine: the page may load only from its own address.
const SECURITY_HEADERS = {
  "Content-Security-Policy":
    "default-src 'self' data: blob: 'unsafe-inline' 'unsafe-eval'; connect-src 'self' data: blob:",
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "no-referrer",
};

const OPEN_FLAGS = fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK;

// Without a world map beside the scene the globe is plain white: a white
// pixel says so without a failed request in the browser's console.
const WHITE_PIXEL = Buffer.from(
  "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB" +
  "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQH/2wBDAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB" +
  "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQH/wAARCAABAAEDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACv/EABQQ" +
  "AQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAAAAAA/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQAC" +
  "EQMRAD8AfwD/2Q==", "base64");
const ABSENT = Symbol("absent");

// The page and X_ITE sit beside the command in the source tree, or under
// share/sunpath once installed; null when neither place holds both.
function findRoots(commandDirectory) {
  const candidates = [
    {
      page: path.join(commandDirectory, "page"),
      xite: path.join(commandDirectory, "node_modules", "x_ite", "dist"),
    },
    {
      page: path.join(commandDirectory, "..", "share", "sunpath", "page"),
      xite: path.join(commandDirectory, "..", "share", "sunpath", "x_ite"),
    },
  ];
  for (const candidate of candidates) {
    if (fs.existsSync(path.join(candidate.page, "index.html")) &&
        fs.existsSync(path.join(candidate.xite, "x_ite.min.js"))) {
      return { page: fs.realpathSync(candidate.page), xite: fs.realpathSync(candidate.xite) };
    }
  }
  return null;
}

// A path below root, made of plain names only; null for anything else, so
// that no "..", hidden file or stray character ever reaches the disk.
function resolveBelow(root, segments) {
  if (segments.length === 0 ||
      !segments.every((segment) => /^[A-Za-z0-9_][A-Za-z0-9_.+-]*$/.test(segment))) {
    return null;
  }
  return path.join(root, ...segments);
}

// The real place of a file of the page or of X_ITE, if it is inside root.
async function placeInside(root, candidate) {
  try {
    const real = await fsp.realpath(candidate);
    return real.startsWith(root + path.sep) ? real : null;
  } catch {
    return null;
  }
}

// Reads a regular file whole through one descriptor, so that what is sent,
// its length and its validator all describe the same file. The name is never
// followed as a symbolic link, and opening a FIFO or a device never waits;
// anything but a regular file gives null, and no file at all ABSENT.
async function readRegularFile(file) {
  let handle;
  try {
    handle = await fsp.open(file, OPEN_FLAGS);
  } catch (error) {
    return error.code === "ENOENT" ? ABSENT : null;
  }
  try {
    const status = await handle.stat();
    if (!status.isFile() || status.size > MAX_FILE_BYTES) {
      return null;
    }
    const body = await handle.readFile();
    return body.length > MAX_FILE_BYTES ? null : body;
  } catch {
    return null;
  } finally {
    await handle.close().catch(() => {});
  }
}

// A strong validator from the content itself: a new run that writes a scene
// of the same size in the same clock tick still gets a new one.
function validatorOf(body) {
  return `"${crypto.createHash("sha256").update(body).digest("base64url")}"`;
}

function matchesValidator(header, tag) {
  if (!header) {
    return false;
  }
  return header.split(",").some((part) => {
    const candidate = part.trim().replace(/^W\//, "");
    return candidate === "*" || candidate === tag;
  });
}

function refuse(response, status, text, extraHeaders = {}) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...extraHeaders });
  response.end(`${text}\n`);
}

function notFound(response) {
  refuse(response, 404, "Introuvable");
}

async function sendFile(request, response, file, type, extraHeaders, stand = null) {
  let body = await readRegularFile(file);
  if (body === ABSENT) {
    body = stand;
  }
  if (body === null) {
    notFound(response);
    return;
  }
  const tag = validatorOf(body);
  const headers = { "Content-Type": type, ETag: tag, ...SECURITY_HEADERS, ...extraHeaders };
  if (matchesValidator(request.headers["if-none-match"], tag)) {
    response.writeHead(304, headers);
    response.end();
    return;
  }
  response.writeHead(200, { ...headers, "Content-Length": body.length });
  response.end(request.method === "HEAD" ? undefined : body);
}

// Which scene the directory holds: the validator the scene would be served
// with, or null when there is none to serve. The page asks every second; an
// answer that is never an error keeps the browser's console clean while
// no scene has been written yet.
async function sendStatus(request, response, directory) {
  const body = await readRegularFile(path.join(directory, "Sun_path.wrl"));
  const scene = Buffer.isBuffer(body) ? validatorOf(body) : null;
  const text = `${JSON.stringify({ scene })}\n`;
  response.writeHead(200, {
    "Content-Type": "application/json",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
    ...SECURITY_HEADERS,
  });
  response.end(request.method === "HEAD" ? undefined : text);
}

// The number of Host headers as sent: Node keeps only the first of several.
function hostHeaderCount(request) {
  let count = 0;
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    if (request.rawHeaders[i].toLowerCase() === "host") {
      count += 1;
    }
  }
  return count;
}

// The request handler for one scene directory. allowedHosts holds the
// "host:port" values under which the page may be reached (no DNS rebinding).
function createHandler(roots, directory, allowedHosts) {
  async function handle(request, response) {
    if (hostHeaderCount(request) !== 1) {
      refuse(response, 400, "Requ\u00eate ambigu\u00eb");
      return;
    }
    if (!allowedHosts.has(request.headers.host || "")) {
      notFound(response);
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      refuse(response, 405, "M\u00e9thode non permise", { Allow: "GET, HEAD" });
      return;
    }
    const raw = (request.url || "").split("?")[0];
    let decoded;
    try {
      decoded = decodeURIComponent(raw);
    } catch {
      notFound(response);
      return;
    }
    if (!raw.startsWith("/") || raw.startsWith("//") || decoded.includes("..") ||
        decoded.includes("\\") || decoded.includes("\0")) {
      notFound(response);
      return;
    }
    if (decoded === "/") {
      await sendFile(request, response, path.join(roots.page, "index.html"), TYPES[".html"],
                     { "Cache-Control": "no-cache" });
      return;
    }
    const [area, ...rest] = decoded.split("/").slice(1);
    if (decoded === "/scene/status") {
      await sendStatus(request, response, directory);
      return;
    }
    if (area === "scene" && rest.length === 1 && Object.hasOwn(SCENE_FILES, rest[0])) {
      await sendFile(request, response, path.join(directory, rest[0]), SCENE_FILES[rest[0]],
                     { "Cache-Control": "no-cache" },
                     rest[0] === "ndvi.fasir.199812.jpg" ? WHITE_PIXEL : null);
      return;
    }
    const root = area === "page" ? roots.page : area === "x_ite" ? roots.xite : null;
    const candidate = root && resolveBelow(root, rest);
    const file = candidate && (await placeInside(root, candidate));
    if (!file) {
      notFound(response);
      return;
    }
    const type = TYPES[path.extname(file).toLowerCase()] || "application/octet-stream";
    // X_ITE's files change only with its pinned version: the browser may keep
    // them, and with them the compiled script, which halves the next start.
    const caching = root === roots.xite ? "public, max-age=604800" : "no-cache";
    await sendFile(request, response, file, type, { "Cache-Control": caching });
  }
  return (request, response) => {
    handle(request, response).catch(() => {
      if (!response.headersSent) {
        notFound(response);
      } else {
        response.destroy();
      }
    });
  };
}

function listenOn(server, port) {
  return new Promise((resolve, reject) => {
    const onError = (error) => {
      server.removeListener("listening", onListening);
      reject(error);
    };
    const onListening = () => {
      server.removeListener("error", onError);
      resolve(server.address().port);
    };
    server.once("error", onError);
    server.once("listening", onListening);
    server.listen(port, "127.0.0.1");
  });
}

// Starts a server for a directory (already checked to be one) on the first
// free port of port .. port + tries - 1 (port 0: any free port). Resolves with
// the server, its port and the page's address; rejects with the last error.
async function startServer({ roots, directory, port = 0, tries = 1 }) {
  const allowedHosts = new Set();
  const server = http.createServer(createHandler(roots, directory, allowedHosts));
  let lastError = null;
  for (let i = 0; i < tries; ++i) {
    try {
      const bound = await listenOn(server, port === 0 ? 0 : port + i);
      allowedHosts.add(`127.0.0.1:${bound}`);
      allowedHosts.add(`localhost:${bound}`);
      return { server, port: bound, address: `http://127.0.0.1:${bound}/` };
    } catch (error) {
      lastError = error;
      if (error.code !== "EADDRINUSE") {
        break;
      }
    }
  }
  throw lastError;
}

function stopServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

module.exports = {
  ABSENT,
  MAX_FILE_BYTES,
  SCENE_FILES,
  createHandler,
  findRoots,
  readRegularFile,
  startServer,
  stopServer,
  validatorOf,
};
