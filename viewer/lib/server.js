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

// Nothing but this machine: the page may load only from its own address,
// and no other page may frame it. X_ITE needs eval (it loads its WOFF2 font
// decoder with new Function) and inline styles; no script of the page is
// inline.
const CONTENT_SECURITY_POLICY = [
  "default-src 'self' data: blob:",
  "script-src 'self' 'unsafe-eval'",
  "style-src 'self' 'unsafe-inline'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join("; ");

// On every answer, errors included.
const SECURITY_HEADERS = {
  "Content-Security-Policy": CONTENT_SECURITY_POLICY,
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "no-referrer",
};

// What the server answers when the system has no descriptor or memory left
// for a file: the page keeps what it shows and asks again.
const OUT_OF_RESOURCES = new Set(["EMFILE", "ENFILE", "ENOMEM"]);
const RETRY_AFTER_SECONDS = 1;

function outOfResources(error) {
  return Boolean(error) && (OUT_OF_RESOURCES.has(error.code) ||
    (error instanceof RangeError && /allocat/i.test(error.message)));
}

// The secret of one start: 256 bits from the system's random source.
const SECRET_BYTES = 32;

// A status validator is trusted without reading the file again only once
// the file's last change is this much older than the reading it came from:
// a file changed again within its timestamps' granularity keeps its times.
const SETTLED_NS = 2000000000n;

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
  } catch (error) {
    if (outOfResources(error)) {
      throw error;
    }
    return null;
  }
}

// A strong validator from the content itself: a new run that writes a scene
// of the same size in the same clock tick still gets a new one.
function validatorOf(body) {
  return `"${crypto.createHash("sha256").update(body).digest("base64url")}"`;
}

// What a file's descriptor says of the file it reads: a validator cached
// under the same words stands for the same content.
function identityOf(status) {
  return [status.dev, status.ino, status.size, status.mtimeNs, status.ctimeNs].join(":");
}

// Opens a regular file and calls use(handle, status) on it, so that what is
// sent, its length and its validator all describe the same file. The name
// is never followed as a symbolic link, and opening a FIFO or a device never
// waits. Anything but a regular file (or one over MAX_FILE_BYTES) gives
// null, no file at all ABSENT; no descriptor or memory left throws.
async function withRegularFile(file, use) {
  let handle;
  try {
    handle = await fsp.open(file, OPEN_FLAGS);
  } catch (error) {
    if (outOfResources(error)) {
      throw error;
    }
    return error.code === "ENOENT" ? ABSENT : null;
  }
  try {
    const status = await handle.stat({ bigint: true });
    if (!status.isFile() || status.size > BigInt(MAX_FILE_BYTES)) {
      return null;
    }
    return await use(handle, status);
  } catch (error) {
    if (outOfResources(error)) {
      throw error;
    }
    return null;
  } finally {
    await handle.close().catch(() => {});
  }
}

// The whole of an open file, or null when it grew past MAX_FILE_BYTES.
async function readWhole(handle) {
  const body = await handle.readFile();
  return body.length > MAX_FILE_BYTES ? null : body;
}

// Reads a regular file whole through one descriptor (see withRegularFile).
function readRegularFile(file) {
  return withRegularFile(file, readWhole);
}

// Validators of the files read, by path, each with the identity and times
// of the file it came from, for the status answer: a poll of an unchanged
// scene reads none of it. Only an entry read well after the file's last
// change is trusted (SETTLED_NS).
function createValidatorCache() {
  const entries = new Map();
  return {
    lookup(file, status) {
      const entry = entries.get(file);
      return entry && entry.identity === identityOf(status) && entry.settled ? entry.tag : null;
    },
    store(file, status, tag, readAt) {
      entries.set(file, { identity: identityOf(status), tag, settled: status.ctimeNs + SETTLED_NS < readAt });
    },
  };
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

// Every answer has the security headers; errors are never kept by caches.
function refuse(response, status, text, extraHeaders = {}) {
  const body = `${text}\n`;
  response.writeHead(status, {
    "Content-Type": "text/plain; charset=utf-8",
    "Content-Length": Buffer.byteLength(body),
    "Cache-Control": "no-store",
    ...SECURITY_HEADERS,
    ...extraHeaders,
  });
  response.end(response.req && response.req.method === "HEAD" ? undefined : body);
}

function notFound(response) {
  refuse(response, 404, "Introuvable");
}

const OUT_OF_RESOURCES_TEXT = "Le serveur manque de ressources (descripteurs de fichiers ou m\u00e9moire) : " +
  "r\u00e9essayez dans un instant.";

function unavailable(response) {
  refuse(response, 503, OUT_OF_RESOURCES_TEXT, { "Retry-After": String(RETRY_AFTER_SECONDS) });
}

function nowNs() {
  return BigInt(Date.now()) * 1000000n;
}

async function sendFile(request, response, file, type, extraHeaders, { stand = null, cache = null } = {}) {
  let read = await withRegularFile(file, async (handle, status) => {
    const readAt = nowNs();
    const body = await readWhole(handle);
    if (body === null) {
      return null;
    }
    const tag = validatorOf(body);
    if (cache) {
      cache.store(file, status, tag, readAt);
    }
    return { body, tag };
  });
  if (read === ABSENT) {
    read = stand && { body: stand, tag: validatorOf(stand) };
  }
  if (!read) {
    notFound(response);
    return;
  }
  const { body, tag } = read;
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
// no scene has been written yet. An unchanged scene is not read again.
async function sendStatus(request, response, file, cache) {
  const found = await withRegularFile(file, async (handle, status) => {
    const known = cache.lookup(file, status);
    if (known) {
      return known;
    }
    const readAt = nowNs();
    const body = await readWhole(handle);
    if (body === null) {
      return null;
    }
    const tag = validatorOf(body);
    cache.store(file, status, tag, readAt);
    return tag;
  });
  const text = `${JSON.stringify({ scene: typeof found === "string" ? found : null })}\n`;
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

// Secrets compared in a time that tells nothing of how much of them matched,
// nor of their length.
function sameSecret(given, secret) {
  const digest = (text) => crypto.createHash("sha256").update(String(text), "utf8").digest();
  return crypto.timingSafeEqual(digest(given), digest(secret));
}

// The values of the cookies of a name, as sent.
function cookieValues(request, name) {
  const values = [];
  const header = request.headers.cookie;
  for (const part of (header || "").split(";")) {
    const equals = part.indexOf("=");
    if (equals > 0 && part.slice(0, equals).trim() === name) {
      values.push(part.slice(equals + 1).trim());
    }
  }
  return values;
}

// The refusal of a request without the secret, the same for every path.
function forbidden(response, address) {
  refuse(response, 403,
    "Acc\u00e8s refus\u00e9 : cette page est priv\u00e9e. Ouvrez l'adresse compl\u00e8te, avec sa cl\u00e9 " +
    `(${address}?token=...), que sunpath-view a \u00e9crite en d\u00e9marrant dans le terminal o\u00f9 il tourne.`);
}

// The request handler for one scene directory. allowedHosts holds the
// "host:port" values under which the page may be reached (no DNS
// rebinding); access.secret is the secret every request must carry, in the
// cookie access.cookie or, once, as ?token= in the address, which is then
// turned into that cookie.
function createHandler(roots, directory, allowedHosts, access) {
  const scene = path.join(directory, "Sun_path.wrl");
  const cache = createValidatorCache();

  async function handle(request, response) {
    if (hostHeaderCount(request) !== 1) {
      refuse(response, 400, "Requ\u00eate ambigu\u00eb");
      return;
    }
    if (!allowedHosts.has(request.headers.host || "")) {
      notFound(response);
      return;
    }
    const url = request.url || "";
    const question = url.indexOf("?");
    const raw = question === -1 ? url : url.slice(0, question);
    const token = question === -1 ? null : new URLSearchParams(url.slice(question + 1)).get("token");
    const allowed = token !== null ? sameSecret(token, access.secret) :
      cookieValues(request, access.cookie).some((value) => sameSecret(value, access.secret));
    if (!allowed) {
      forbidden(response, access.origin);
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      refuse(response, 405, "M\u00e9thode non permise", { Allow: "GET, HEAD" });
      return;
    }
    if (token !== null) {
      // The secret leaves the address bar and the history at once.
      const location = raw.startsWith("/") && !raw.startsWith("//") ? raw : "/";
      refuse(response, 303, "Voir la page", {
        Location: location,
        "Set-Cookie": `${access.cookie}=${access.secret}; HttpOnly; SameSite=Strict; Path=/`,
      });
      return;
    }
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
      await sendStatus(request, response, scene, cache);
      return;
    }
    if (area === "scene" && rest.length === 1 && Object.hasOwn(SCENE_FILES, rest[0])) {
      const file = path.join(directory, rest[0]);
      await sendFile(request, response, file, SCENE_FILES[rest[0]], { "Cache-Control": "no-cache" },
                     file === scene ? { cache } : { stand: WHITE_PIXEL });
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
    handle(request, response).catch((error) => {
      if (response.headersSent) {
        response.destroy();
      } else if (outOfResources(error)) {
        unavailable(response);
      } else {
        notFound(response);
      }
    });
  };
}

// What Node's parser refuses before any handler sees the request (a header
// too large, a malformed request line) is answered with the same headers
// as every other answer, then the connection is closed; unless an answer
// has begun on it, which this one would corrupt.
function answerClientError(error, socket) {
  const answering = socket._httpMessage;
  if (!socket.writable || error.code === "ECONNRESET" || (answering && answering.headersSent)) {
    socket.destroy();
    return;
  }
  const [status, reason, text] =
    error.code === "HPE_HEADER_OVERFLOW" ? [431, "Request Header Fields Too Large", "En-t\u00eates trop grands"] :
    error.code === "ERR_HTTP_REQUEST_TIMEOUT" ? [408, "Request Timeout", "Requ\u00eate trop lente"] :
    [400, "Bad Request", "Requ\u00eate mal form\u00e9e"];
  const body = Buffer.from(`${text}\n`, "utf8");
  const headers = {
    "Content-Type": "text/plain; charset=utf-8",
    "Content-Length": body.length,
    "Cache-Control": "no-store",
    ...SECURITY_HEADERS,
    Connection: "close",
  };
  const head = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`).join("");
  socket.end(Buffer.concat([Buffer.from(`HTTP/1.1 ${status} ${reason}\r\n${head}\r\n`, "latin1"), body]));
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
// free port of port .. port + tries - 1 (port 0: any free port), with a
// fresh secret. Resolves with the server, its port, its origin
// (http://127.0.0.1:PORT/), the page's address carrying the secret
// (origin?token=SECRET), the secret and the name of its cookie; rejects
// with the last error.
async function startServer({ roots, directory, port = 0, tries = 1 }) {
  const allowedHosts = new Set();
  const access = { secret: crypto.randomBytes(SECRET_BYTES).toString("base64url"), cookie: "", origin: "" };
  const server = http.createServer(createHandler(roots, directory, allowedHosts, access));
  server.on("clientError", answerClientError);
  let lastError = null;
  for (let i = 0; i < tries; ++i) {
    try {
      const bound = await listenOn(server, port === 0 ? 0 : port + i);
      allowedHosts.add(`127.0.0.1:${bound}`);
      allowedHosts.add(`localhost:${bound}`);
      // Cookies are shared by every port of a host: one name per port, so
      // that two viewers keep theirs.
      access.cookie = `sunpath-view-${bound}`;
      access.origin = `http://127.0.0.1:${bound}/`;
      return {
        server,
        port: bound,
        origin: access.origin,
        address: `${access.origin}?token=${access.secret}`,
        secret: access.secret,
        cookie: access.cookie,
      };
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
