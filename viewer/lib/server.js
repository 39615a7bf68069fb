// The viewer's web server: the page, the X_ITE browser that draws VRML, and
// the two files of one directory that sunpath writes, on the loopback only,
// under a host name that a secret of this start alone makes up. sunpath-view
// is a thin command over it; the measuring tools start it directly. What it
// answers, with every status, header, text, limit and timeout, is written
// down in docs/viewer-server.md.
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
const SCENE = "Sun_path.wrl";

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

// Larger than any globe image or X_ITE file; a bigger file at one of the
// names is refused rather than read into memory.
const MAX_FILE_BYTES = 64 * 1024 * 1024;
// Far above the program's largest scene (three dates: under 100 kB); a
// larger scene would only freeze the page that reads it.
const MAX_SCENE_BYTES = 4 * 1024 * 1024;
// Files are read in pieces of this size, so that one that grows while it is
// read is never read past its bound.
const READ_PIECE_BYTES = 1024 * 1024;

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

// How long a connection may take, and how many may stay open. A request's
// head must be whole within HEADERS_TIMEOUT_MS, the request within
// REQUEST_TIMEOUT_MS; a connection kept open between requests is closed
// after KEEP_ALIVE_TIMEOUT_MS without one (Node adds a second to it), one
// whose answer the client does not read after STALLED_MS. The timeouts are
// checked every CHECK_EVERY_MS.
const HEADERS_TIMEOUT_MS = 10000;
const REQUEST_TIMEOUT_MS = 30000;
const KEEP_ALIVE_TIMEOUT_MS = 5000;
const STALLED_MS = 30000;
const CHECK_EVERY_MS = 1000;
const MAX_HEADER_BYTES = 16384;
// At most this many connections at once, fewer when the process may open
// few files: each connection may need a second descriptor for the file it is
// sent, and the process keeps DESCRIPTORS_KEPT for itself. A new connection
// beyond the cap closes the one idle the longest (or, with none idle, the
// oldest), so that idle connections never keep the page's own requests out.
const MAX_CONNECTIONS = 256;
const MIN_CONNECTIONS = 4;
const DESCRIPTORS_KEPT = 32;

// What the server answers when the system has no descriptor or memory left
// for a file: the page keeps what it shows and asks again.
const OUT_OF_RESOURCES = new Set(["EMFILE", "ENFILE", "ENOMEM"]);
const RETRY_AFTER_SECONDS = 1;
// A file the system does not let this user open: said as such, not as absent.
const DENIED = new Set(["EACCES", "EPERM"]);

function outOfResources(error) {
  return Boolean(error) && (OUT_OF_RESOURCES.has(error.code) ||
    (error instanceof RangeError && /allocat/i.test(error.message)));
}

// The secret of one start: 256 bits from the system's random source, in
// lowercase base32 (RFC 4648's alphabet, no padding: 52 letters and digits),
// as a host name is read without regard to case and a DNS label holds 63.
const SECRET_BYTES = 32;
const BASE32 = "abcdefghijklmnopqrstuvwxyz234567";

function base32(bytes) {
  let text = "";
  let bits = 0;
  let value = 0;
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      text += BASE32[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
    value &= (1 << bits) - 1;
  }
  return bits > 0 ? text + BASE32[(value << (5 - bits)) & 31] : text;
}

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

// What opening a file may give besides its content: no file at the name,
// something that is not a regular file (or a name not to follow), a file
// the system refuses this user, a file over its bound.
const ABSENT = Symbol("absent");
const NOT_SERVED = Symbol("not served");
class Denied {
  constructor(code) {
    this.code = code;
  }
}
class TooLarge {
  constructor(size) {
    this.size = size;
  }
}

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
// waits. Gives ABSENT without a file, a Denied when the system refuses it,
// a TooLarge over limit, NOT_SERVED for anything else that is not a regular
// file; no descriptor or memory left throws.
async function withRegularFile(file, limit, use) {
  let handle;
  try {
    handle = await fsp.open(file, OPEN_FLAGS);
  } catch (error) {
    if (outOfResources(error)) {
      throw error;
    }
    return error.code === "ENOENT" ? ABSENT : DENIED.has(error.code) ? new Denied(error.code) : NOT_SERVED;
  }
  try {
    const status = await handle.stat({ bigint: true });
    if (!status.isFile()) {
      return NOT_SERVED;
    }
    if (status.size > BigInt(limit)) {
      return new TooLarge(Number(status.size));
    }
    return await use(handle, status);
  } catch (error) {
    if (outOfResources(error)) {
      throw error;
    }
    return NOT_SERVED;
  } finally {
    await handle.close().catch(() => {});
  }
}

// The whole of an open file, or a TooLarge when it grew past limit.
async function readBounded(handle, limit) {
  const pieces = [];
  let total = 0;
  for (;;) {
    const piece = Buffer.allocUnsafe(Math.min(READ_PIECE_BYTES, limit + 1 - total));
    const { bytesRead } = await handle.read(piece, 0, piece.length, null);
    if (bytesRead === 0) {
      return Buffer.concat(pieces, total);
    }
    pieces.push(piece.subarray(0, bytesRead));
    total += bytesRead;
    if (total > limit) {
      return new TooLarge(total);
    }
  }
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

// The texts of the refusals, each with its status.
const TEXTS = {
  unknownAddress: "Adresse inconnue : ouvrez celle que sunpath-view a \u00e9crite en d\u00e9marrant, " +
    "dans le terminal o\u00f9 il tourne.",
  notFound: "Introuvable",
  method: "M\u00e9thode non permise",
  expectation: "En-t\u00eate Expect non compris",
  outOfResources: "Le serveur manque de ressources (descripteurs de fichiers ou m\u00e9moire) : " +
    "r\u00e9essayez dans un instant.",
  denied: (name, code) => `Le fichier ${name} n'a pas pu \u00eatre lu : permission refus\u00e9e (${code}).`,
  tooLarge: (name, size, limit) => `Le fichier ${name} fait ${size} octets, plus que les ${limit} ` +
    "qu'il peut faire : il n'est pas servi.",
  malformed: "Requ\u00eate mal form\u00e9e",
  tooSlow: "Requ\u00eate trop lente",
  headersTooLarge: "En-t\u00eates trop grands",
};

// The one set of headers of a refusal, whether it goes through a response
// or straight onto a socket: errors are never kept by caches.
function refusalHeaders(body, extraHeaders = {}) {
  return {
    "Content-Type": "text/plain; charset=utf-8",
    "Content-Length": body.length,
    "Cache-Control": "no-store",
    ...SECURITY_HEADERS,
    ...extraHeaders,
  };
}

function refuse(response, status, text, extraHeaders = {}) {
  const body = Buffer.from(`${text}\n`, "utf8");
  response.writeHead(status, refusalHeaders(body, extraHeaders));
  response.end(response.req && response.req.method === "HEAD" ? undefined : body);
}

// An answer written on a socket that Node's own parser took from the
// handler (a request it could not read, a CONNECT), then the connection
// closed.
function refuseOnSocket(socket, status, text, extraHeaders = {}) {
  const body = Buffer.from(`${text}\n`, "utf8");
  const headers = { ...refusalHeaders(body, extraHeaders), Connection: "close" };
  const head = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`).join("");
  socket.end(Buffer.concat([
    Buffer.from(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n${head}\r\n`, "latin1"), body]));
}

function notFound(response) {
  refuse(response, 404, TEXTS.notFound);
}

function unavailable(response) {
  refuse(response, 503, TEXTS.outOfResources, { "Retry-After": String(RETRY_AFTER_SECONDS) });
}

function nowNs() {
  return BigInt(Date.now()) * 1000000n;
}

// Sends a file: name (for the refusals' texts) and limit are given for the
// scene's directory, whose refusals say why; a page or X_ITE file that
// cannot be served is only not found.
async function sendFile(request, response, file, type, cacheControl,
                        { stand = null, cache = null, limit = MAX_FILE_BYTES, name = null } = {}) {
  let read = await withRegularFile(file, limit, async (handle, status) => {
    const readAt = nowNs();
    const body = await readBounded(handle, limit);
    if (body instanceof TooLarge) {
      return body;
    }
    const tag = validatorOf(body);
    if (cache) {
      cache.store(file, status, tag, readAt);
    }
    return { body, tag };
  });
  if (read === ABSENT && stand) {
    read = { body: stand, tag: validatorOf(stand) };
  }
  if (name && read instanceof Denied) {
    refuse(response, 403, TEXTS.denied(name, read.code));
    return;
  }
  if (name && read instanceof TooLarge) {
    refuse(response, 403, TEXTS.tooLarge(name, read.size, limit));
    return;
  }
  if (!read || typeof read !== "object" || !read.body) {
    notFound(response);
    return;
  }
  const { body, tag } = read;
  const headers = { "Content-Type": type, ETag: tag, "Cache-Control": cacheControl, ...SECURITY_HEADERS };
  if (matchesValidator(request.headers["if-none-match"], tag)) {
    response.writeHead(304, headers);
    response.end();
    return;
  }
  response.writeHead(200, { ...headers, "Content-Length": body.length });
  response.end(request.method === "HEAD" ? undefined : body);
}

// Which scene the directory holds: the validator the scene would be served
// with, or null when there is none to serve, with why when a file is there
// that is not served (refused by the system, or too large). The page asks
// every second; an answer that is never an error keeps the browser's console
// clean while no scene has been written yet. An unchanged scene is not read
// again.
async function sendStatus(request, response, file, cache) {
  const found = await withRegularFile(file, MAX_SCENE_BYTES, async (handle, status) => {
    const known = cache.lookup(file, status);
    if (known) {
      return known;
    }
    const readAt = nowNs();
    const body = await readBounded(handle, MAX_SCENE_BYTES);
    if (body instanceof TooLarge) {
      return body;
    }
    const tag = validatorOf(body);
    cache.store(file, status, tag, readAt);
    return tag;
  });
  const answer = typeof found === "string" ? { scene: found } :
    found instanceof Denied ? { scene: null, refused: found.code } :
    found instanceof TooLarge ? { scene: null, refused: "too-large", size: found.size } :
    { scene: null };
  const text = `${JSON.stringify(answer)}\n`;
  response.writeHead(200, {
    "Content-Type": "application/json",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
    ...SECURITY_HEADERS,
  });
  response.end(request.method === "HEAD" ? undefined : text);
}

// The values of a header as sent, one per line: Node keeps only the first of
// several Host headers, and joins others.
function headerValues(request, name) {
  const values = [];
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    if (request.rawHeaders[i].toLowerCase() === name) {
      values.push(request.rawHeaders[i + 1]);
    }
  }
  return values;
}

// Host names are compared without regard to the case of ASCII letters, and
// only of those.
function asciiLowerCase(text) {
  return text.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
}

// Texts compared in a time that tells nothing of how much of them matched,
// nor of their length.
function sameText(given, expected) {
  const digest = (text) => crypto.createHash("sha256").update(String(text), "utf8").digest();
  return crypto.timingSafeEqual(digest(given), digest(expected));
}

// Whether a request names this start's host: exactly one Host header, which
// is SECRET.localhost:PORT.
function admitted(request, access) {
  const hosts = headerValues(request, "host");
  const given = hosts.length === 1 ? asciiLowerCase(hosts[0]) : "";
  return sameText(given, access.host) && hosts.length === 1;
}

// The request handler for one scene directory: access.host is the one Host
// under which the page may be reached, SECRET.localhost:PORT. Every request
// comes here, those with an Expect header included; each is answered with the
// security headers.
function createHandler(roots, directory, access) {
  const scene = path.join(directory, SCENE);
  const cache = createValidatorCache();

  async function handle(request, response) {
    if (!admitted(request, access)) {
      refuse(response, 404, TEXTS.unknownAddress);
      return;
    }
    // Nothing is asked for with a body: a request that expects the server to
    // wait for one gets its answer at once, which a client takes as the
    // final one. Any other expectation is refused.
    const expectations = headerValues(request, "expect");
    if (expectations.length > 0 &&
        (expectations.length > 1 || asciiLowerCase(expectations[0].trim()) !== "100-continue")) {
      refuse(response, 417, TEXTS.expectation);
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      refuse(response, 405, TEXTS.method, { Allow: "GET, HEAD" });
      return;
    }
    const url = request.url || "";
    const question = url.indexOf("?");
    const raw = question === -1 ? url : url.slice(0, question);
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
      await sendFile(request, response, path.join(roots.page, "index.html"), TYPES[".html"], "no-cache");
      return;
    }
    const [area, ...rest] = decoded.split("/").slice(1);
    if (decoded === "/scene/status") {
      await sendStatus(request, response, scene, cache);
      return;
    }
    if (area === "scene" && rest.length === 1 && Object.hasOwn(SCENE_FILES, rest[0])) {
      const file = path.join(directory, rest[0]);
      await sendFile(request, response, file, SCENE_FILES[rest[0]], "no-store",
                     file === scene ? { cache, limit: MAX_SCENE_BYTES, name: SCENE } :
                       { stand: WHITE_PIXEL, name: rest[0] });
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
    // Every start has an origin of its own: nothing kept for one is of use to
    // the next, so the browser only keeps what it may check again.
    await sendFile(request, response, file, type, "no-cache");
  }

  const handler = (request, response) => {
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
  // A CONNECT is taken out of Node's answering: answered here the same way,
  // on its socket.
  handler.connect = (request, socket) => {
    socket.on("error", () => {});
    if (admitted(request, access)) {
      refuseOnSocket(socket, 405, TEXTS.method, { Allow: "GET, HEAD" });
    } else {
      refuseOnSocket(socket, 404, TEXTS.unknownAddress);
    }
  };
  return handler;
}

// What Node's parser refuses before any handler sees the request (a header
// too large, a malformed request line, a head too slow to come) is answered
// with the same headers as every other answer, then the connection is
// closed; unless an answer has begun on it, which this one would corrupt. A
// connection that never sent a byte is closed without a word.
function answerClientError(error, socket) {
  const answering = socket._httpMessage;
  if (!socket.writable || error.code === "ECONNRESET" || (answering && answering.headersSent) ||
      (error.code === "ERR_HTTP_REQUEST_TIMEOUT" && socket.bytesRead === 0)) {
    socket.destroy();
    return;
  }
  const [status, text] =
    error.code === "HPE_HEADER_OVERFLOW" ? [431, TEXTS.headersTooLarge] :
    error.code === "ERR_HTTP_REQUEST_TIMEOUT" ? [408, TEXTS.tooSlow] :
    [400, TEXTS.malformed];
  refuseOnSocket(socket, status, text);
}

// The process's limit on open files, where the system tells it.
function openFileLimit() {
  try {
    const match = /^Max open files\s+(\S+)/m.exec(fs.readFileSync("/proc/self/limits", "utf8"));
    if (match && /^[0-9]+$/.test(match[1])) {
      return Number(match[1]);
    }
  } catch {
    // Unknown: as if unlimited.
  }
  return Infinity;
}

function connectionCap(fileLimit = openFileLimit()) {
  return Math.max(MIN_CONNECTIONS, Math.min(MAX_CONNECTIONS, Math.floor((fileLimit - DESCRIPTORS_KEPT) / 2)));
}

// The open connections of both listeners, in the order they were last busy:
// a connection is busy from a request to the end of its answer. add() makes
// room for a new one by closing the one idle the longest, or with none idle
// the oldest.
function createConnections(cap) {
  const all = new Map();
  const idle = new Map();
  const drop = (socket) => {
    all.delete(socket);
    idle.delete(socket);
  };
  return {
    add(socket) {
      while (all.size >= cap) {
        const [oldest] = idle.size > 0 ? idle.keys() : all.keys();
        drop(oldest);
        oldest.destroy();
      }
      all.set(socket, 0);
      idle.set(socket, true);
      socket.once("close", () => drop(socket));
    },
    busy(socket) {
      if (all.has(socket)) {
        all.set(socket, all.get(socket) + 1);
        idle.delete(socket);
      }
    },
    done(socket) {
      if (all.has(socket)) {
        const count = Math.max(0, all.get(socket) - 1);
        all.set(socket, count);
        if (count === 0) {
          idle.delete(socket);
          idle.set(socket, true);
        }
      }
    },
    get size() {
      return all.size;
    },
  };
}

// One HTTP server for one of the two loopback addresses, all of them
// answering through handler.
function createHttpServer(handler, connections) {
  const server = http.createServer({
    headersTimeout: HEADERS_TIMEOUT_MS,
    requestTimeout: REQUEST_TIMEOUT_MS,
    keepAliveTimeout: KEEP_ALIVE_TIMEOUT_MS,
    connectionsCheckingInterval: CHECK_EVERY_MS,
    maxHeaderSize: MAX_HEADER_BYTES,
    // A request without a Host header is answered by the handler, which
    // refuses it as any other host.
    requireHostHeader: false,
  });
  server.timeout = STALLED_MS;
  const answer = (request, response) => {
    connections.busy(request.socket);
    let ended = false;
    const end = () => {
      if (!ended) {
        ended = true;
        connections.done(request.socket);
      }
    };
    response.once("finish", end);
    response.once("close", end);
    handler(request, response);
  };
  server.on("request", answer);
  // Node's own answers to Expect (100 Continue, 417 without the headers)
  // are replaced by the handler's.
  server.on("checkContinue", answer);
  server.on("checkExpectation", answer);
  server.on("connect", handler.connect);
  server.on("connection", (socket) => connections.add(socket));
  server.on("clientError", answerClientError);
  return server;
}

function listenOn(server, port, host) {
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
    server.listen(port, host);
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

// Errors of the IPv6 loopback that mean the system has none: nobody else
// can hold its port, and 127.0.0.1 alone is enough.
const NO_IPV6 = new Set(["EADDRNOTAVAIL", "EAFNOSUPPORT"]);
// Ports 0 tries: the port the system gives on 127.0.0.1 may be held on ::1.
const ANY_PORT_TRIES = 20;

// Listens on 127.0.0.1:port and [::1]:port, the two addresses a browser
// tries for a name under localhost (::1 first); port 0 takes one the system
// gives. Resolves with the servers and the port; rejects with EADDRINUSE
// when another program holds the port on either address.
async function listenOnLoopback(make, port) {
  const first = make();
  const bound = await listenOn(first, port, "127.0.0.1");
  const second = make();
  try {
    await listenOn(second, bound, "::1");
    return { servers: [first, second], port: bound };
  } catch (error) {
    if (NO_IPV6.has(error.code)) {
      return { servers: [first], port: bound };
    }
    await closeServer(first);
    throw error;
  }
}

// Starts a server for a directory (already checked to be one) on the first
// free port of port .. port + tries - 1 (port 0: any free port), with a
// fresh secret. Resolves with { server, port, host, address, origin,
// secret }: server stands for both listeners (server.on adds a listener to
// each), host is SECRET.localhost:PORT and address (the same as origin) the
// page's http://SECRET.localhost:PORT/; rejects with the last error.
async function startServer({ roots, directory, port = 0, tries = 1 }) {
  const secret = base32(crypto.randomBytes(SECRET_BYTES));
  const access = { host: "" };
  const handler = createHandler(roots, directory, access);
  const connections = createConnections(connectionCap());
  const make = () => createHttpServer(handler, connections);
  const attempts = port === 0 ? ANY_PORT_TRIES : tries;
  let lastError = null;
  for (let i = 0; i < attempts; ++i) {
    try {
      const bound = await listenOnLoopback(make, port === 0 ? 0 : port + i);
      access.host = `${secret}.localhost:${bound.port}`;
      const address = `http://${access.host}/`;
      const group = {
        servers: bound.servers,
        on(event, listener) {
          for (const server of bound.servers) {
            server.on(event, listener);
          }
          return group;
        },
      };
      return { server: group, port: bound.port, host: access.host, address, origin: address, secret };
    } catch (error) {
      lastError = error;
      if (error.code !== "EADDRINUSE") {
        break;
      }
    }
  }
  throw lastError;
}

async function stopServer(group) {
  await Promise.all(group.servers.map(closeServer));
}

module.exports = {
  MAX_SCENE_BYTES,
  SCENE_FILES,
  base32,
  connectionCap,
  findRoots,
  startServer,
  stopServer,
  validatorOf,
};
