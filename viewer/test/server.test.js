// The viewer's server over plain HTTP, without a browser: what it serves,
// what it refuses, and files swapped in under it while it serves.
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const fsp = require("node:fs/promises");
const http = require("node:http");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");
const { after, before, describe, test } = require("node:test");

const { findRoots, startServer, stopServer, validatorOf } = require("../lib/server.js");
const { until } = require("./until.js");

const VIEWER_DIRECTORY = path.join(__dirname, "..");
const COMMAND = path.join(VIEWER_DIRECTORY, "sunpath-view");

// A scene in the program's format; its content matters only as bytes here.
const SCENE = "#VRML V2.0 utf8\r\nShape {\r\ngeometry Sphere {\r\nradius 3.000000}\r\n}\r\n";
const SECRET = "secret: not to be served\n";

const scratch = [];
function scratchDirectory() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "sunpath-view-test-"));
  scratch.push(directory);
  return directory;
}

// The cookie that carries each server's secret, by port, as a browser
// would send it once it has opened the printed address.
const cookies = new Map();
async function start(options) {
  const started = await startServer(options);
  cookies.set(String(started.port), `${started.cookie}=${started.secret}`);
  return started;
}

// One request with the path exactly as given (no client-side cleaning),
// with the server's cookie unless anonymous or a Cookie header is given.
function request(address, requestPath, { method = "GET", headers = {}, timeout = 5000, anonymous = false } = {}) {
  const { hostname, port } = new URL(address);
  const cookie = anonymous || !cookies.has(port) ? {} : { Cookie: cookies.get(port) };
  return new Promise((resolve, reject) => {
    const outgoing = http.request({ hostname, port, path: requestPath, method,
                                    headers: { ...cookie, ...headers }, agent: false },
      (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({
          status: response.statusCode,
          headers: response.headers,
          body: Buffer.concat(chunks),
        }));
      });
    outgoing.setTimeout(timeout, () => outgoing.destroy(new Error(`no answer in ${timeout} ms: ${requestPath}`)));
    outgoing.on("error", reject);
    outgoing.end();
  });
}

// A request written byte for byte on a socket, for what an HTTP client would
// not send (two Host headers, a header too large), on a new connection or
// on one already open; resolves with the status code and the headers, named
// in lower case.
function rawAnswer(address, text, open = null) {
  const { hostname, port } = new URL(address);
  return new Promise((resolve, reject) => {
    const socket = open || net.connect(Number(port), hostname);
    socket.write(text);
    let answer = "";
    socket.setTimeout(15000, () => socket.destroy(new Error("no answer")));
    socket.on("data", (data) => {
      answer += data.toString("latin1");
      const end = answer.indexOf("\r\n\r\n");
      const match = /^HTTP\/1\.[01] ([0-9]{3})/.exec(answer);
      if (match && end !== -1) {
        socket.destroy();
        const headers = {};
        for (const line of answer.slice(0, end).split("\r\n").slice(1)) {
          const colon = line.indexOf(":");
          headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
        }
        resolve({ status: Number(match[1]), headers });
      }
    });
    socket.on("error", (error) => {
      // A server that answers before reading the whole request may reset it.
      if (error.code !== "ECONNRESET" && error.code !== "EPIPE") {
        reject(error);
      }
    });
    socket.on("close", () => reject(new Error(`closed without a whole answer: ${JSON.stringify(answer)}`)));
  });
}

async function rawStatus(address, text) {
  return (await rawAnswer(address, text)).status;
}

let roots;
let directory;
let viewer;

before(async () => {
  roots = findRoots(VIEWER_DIRECTORY);
  assert.ok(roots, "the page and X_ITE are in place (npm ci)");
  directory = scratchDirectory();
  fs.writeFileSync(path.join(directory, "Sun_path.wrl"), SCENE);
  fs.writeFileSync(path.join(directory, "Sun_path.txt"), "listing\n");
  fs.writeFileSync(path.join(directory, "Sun_path.txt.secret"), SECRET);
  viewer = await start({ roots, directory });
});

after(async () => {
  if (viewer) {
    await stopServer(viewer.server);
  }
  for (const place of scratch) {
    fs.rmSync(place, { recursive: true, force: true });
  }
});

describe("what is served", () => {
  test("the page, X_ITE and the scene, each with its content type", async () => {
    const served = [
      ["/", "text/html; charset=utf-8"],
      ["/page/viewer.js", "text/javascript; charset=utf-8"],
      ["/page/sky.js", "text/javascript; charset=utf-8"],
      ["/page/loading.js", "text/javascript; charset=utf-8"],
      ["/page/style.css", "text/css; charset=utf-8"],
      ["/page/favicon.svg", "image/svg+xml"],
      ["/x_ite/x_ite.min.js", "text/javascript; charset=utf-8"],
      ["/scene/Sun_path.wrl", "model/vrml"],
    ];
    for (const [requestPath, type] of served) {
      const answer = await request(viewer.address, requestPath);
      assert.equal(answer.status, 200, requestPath);
      assert.equal(answer.headers["content-type"], type, requestPath);
      assert.equal(Number(answer.headers["content-length"]), answer.body.length, requestPath);
      assert.equal(answer.headers["x-content-type-options"], "nosniff", requestPath);
    }
    const scene = await request(viewer.address, "/scene/Sun_path.wrl");
    assert.equal(scene.body.toString("latin1"), SCENE);
    // The page's question: which scene is there, by its validator.
    const status = await request(viewer.address, "/scene/status");
    assert.equal(status.headers["content-type"], "application/json");
    assert.equal(status.headers["cache-control"], "no-store");
    assert.deepEqual(JSON.parse(status.body), { scene: scene.headers.etag });

    // No world map beside the scene: a white pixel, and the real one once
    // it is there.
    const globe = "/scene/ndvi.fasir.199812.jpg";
    const white = await request(viewer.address, globe);
    assert.equal(white.status, 200);
    assert.equal(white.headers["content-type"], "image/jpeg");
    assert.deepEqual([...white.body.subarray(0, 3)], [0xff, 0xd8, 0xff]);
    const map = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
    fs.writeFileSync(path.join(directory, "ndvi.fasir.199812.jpg"), map);
    try {
      assert.deepEqual((await request(viewer.address, globe)).body, map);
    } finally {
      fs.rmSync(path.join(directory, "ndvi.fasir.199812.jpg"));
    }
  });

  test("paths outside the three areas, hidden names and other files are refused", async () => {
    const refused = [
      "/../Sun_path.wrl",
      "/scene/../scene/Sun_path.wrl",
      "/scene/%2e%2e/%2e%2e/etc/passwd",
      "/scene/..%2fSun_path.txt",
      "/x_ite/..%2f..%2fpackage.json",
      "/page/%2E%2E/sunpath-view",
      "/page/%E0%A4%A",
      "/etc/passwd",
      "//etc/passwd",
      "/scene/Sun_path.txt",
      "/scene/Sun_path.txt.secret",
      "/scene/",
      "/x_ite/",
      "/x_ite/assets",
      "/page/",
      "/page/.hidden",
      "/favicon.ico",
    ];
    for (const requestPath of refused) {
      assert.equal((await request(viewer.address, requestPath)).status, 404, requestPath);
    }
  });

  test("only GET and HEAD, and only under the server's own address", async () => {
    for (const method of ["POST", "PUT", "DELETE", "OPTIONS", "PATCH"]) {
      const answer = await request(viewer.address, "/scene/Sun_path.wrl", { method });
      assert.equal(answer.status, 405, method);
      assert.equal(answer.headers.allow, "GET, HEAD", method);
    }
    const { host } = new URL(viewer.address);
    const port = new URL(viewer.address).port;
    for (const name of [`evil.example:${port}`, "127.0.0.1", `127.0.0.1:${Number(port) + 1}`]) {
      assert.equal((await request(viewer.address, "/", { headers: { Host: name } })).status, 404, name);
    }
    assert.equal((await request(viewer.address, "/", { headers: { Host: `localhost:${port}` } })).status, 200);
    const head = await request(viewer.address, "/scene/Sun_path.wrl", { method: "HEAD" });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    assert.equal(Number(head.headers["content-length"]), Buffer.byteLength(SCENE));

    // Two Host headers, the first one valid: answered from neither.
    const cookie = `Cookie: ${cookies.get(port)}\r\n`;
    const cases = [
      [`GET / HTTP/1.1\r\nHost: ${host}\r\nHost: evil.example\r\n${cookie}Connection: close\r\n\r\n`, 400],
      [`GET / HTTP/1.1\r\nHost: ${host}\r\nHost: ${host}\r\n${cookie}Connection: close\r\n\r\n`, 400],
      [`GET / HTTP/1.0\r\n${cookie}\r\n`, 400],
      [`GET / HTTP/1.1\r\nHost: ${host}\r\n${cookie}Connection: close\r\n\r\n`, 200],
    ];
    for (const [text, status] of cases) {
      assert.equal(await rawStatus(viewer.address, text), status, JSON.stringify(text));
    }
  });
});

describe("a private address", () => {
  // Every kind of path: the page, its parts, X_ITE, the scene, its status,
  // the globe, and paths that would be refused anyway.
  const PATHS = ["/", "/page/viewer.js", "/page/style.css", "/x_ite/x_ite.min.js",
                 "/scene/Sun_path.wrl", "/scene/status", "/scene/ndvi.fasir.199812.jpg",
                 "/nowhere", "/scene/..%2fSun_path.txt"];

  test("without the right secret every path is refused, saying where the address is", async () => {
    const earlier = await start({ roots, directory });
    await stopServer(earlier.server);
    const own = `${viewer.cookie}=${viewer.secret}`;
    const ways = [
      ["no secret", {}, ""],
      ["a wrong secret", { Cookie: `${viewer.cookie}=${"A".repeat(43)}` }, ""],
      ["a wrong secret of another length", { Cookie: `${viewer.cookie}=${viewer.secret.slice(0, 20)}` }, ""],
      ["an empty cookie", { Cookie: `${viewer.cookie}=` }, ""],
      ["the secret of an earlier start", { Cookie: `${viewer.cookie}=${earlier.secret}` }, ""],
      ["the secret under another port's cookie", { Cookie: `sunpath-view-1=${viewer.secret}` }, ""],
      ["an earlier start's address", {}, `?token=${earlier.secret}`],
      ["a wrong token beside the right cookie", { Cookie: own }, "?token=wrong"],
      ["an empty token", {}, "?token="],
    ];
    for (const [why, headers, query] of ways) {
      for (const requestPath of PATHS) {
        for (const method of ["GET", "HEAD", "POST"]) {
          const what = `${why}: ${method} ${requestPath}`;
          const answer = await request(viewer.address, requestPath + query, { method, headers, anonymous: true });
          assert.equal(answer.status, 403, what);
          assert.equal(answer.headers["set-cookie"], undefined, what);
          if (method === "GET") {
            const text = answer.body.toString("utf8");
            assert.match(text, /^Acc\u00e8s refus\u00e9 : cette page est priv\u00e9e\./, what);
            assert.ok(text.includes(viewer.origin) && text.includes("terminal"), `${what}: ${text}`);
          }
        }
      }
    }
  });

  test("the printed address becomes this port's cookie and leaves the address bar", async () => {
    const address = new URL(viewer.address);
    assert.equal(address.origin + address.pathname, viewer.origin);
    assert.equal(address.search, `?token=${viewer.secret}`);
    // 256 bits, fresh at each start.
    assert.match(viewer.secret, /^[A-Za-z0-9_-]{43}$/);
    const other = await start({ roots, directory });
    try {
      assert.notEqual(other.secret, viewer.secret);
      assert.notEqual(other.cookie, viewer.cookie);
      // Each viewer's cookie opens its own page only.
      const crossed = await request(other.address, "/", { headers: { Cookie: cookies.get(String(viewer.port)) } });
      assert.equal(crossed.status, 403);
    } finally {
      await stopServer(other.server);
    }

    for (const [target, location] of [["/", "/"], ["/scene/status", "/scene/status"]]) {
      const answer = await request(viewer.address, `${target}?token=${viewer.secret}`, { anonymous: true });
      assert.equal(answer.status, 303, target);
      assert.equal(answer.headers.location, location, target);
      const [cookie, ...attributes] = answer.headers["set-cookie"][0].split(";").map((part) => part.trim());
      assert.equal(cookie, `sunpath-view-${viewer.port}=${viewer.secret}`);
      assert.deepEqual(attributes.sort(), ["HttpOnly", "Path=/", "SameSite=Strict"]);
    }
    // The cookie opens every path; among other cookies too.
    for (const requestPath of PATHS.slice(0, 7)) {
      const answer = await request(viewer.address, requestPath,
        { headers: { Cookie: `a=b; ${viewer.cookie}=${viewer.secret}; c=d` }, anonymous: true });
      assert.equal(answer.status, 200, requestPath);
    }
  });
});

// Makes fs/promises' open fail as the system does when it has no
// descriptor or memory left, or makes the reading fail, while run() runs.
async function whileFailing(how, run) {
  const open = fsp.open;
  fsp.open = async (...args) => {
    if (how.open) {
      throw Object.assign(new Error(`${how.open}: simulated`), { code: how.open });
    }
    const handle = await open(...args);
    handle.readFile = async () => {
      throw new RangeError("Array buffer allocation failed");
    };
    return handle;
  };
  try {
    return await run();
  } finally {
    fsp.open = open;
  }
}

describe("the same safe headers on every answer", () => {
  test("pages, files, redirections and every kind of refusal", async () => {
    const { host, port } = new URL(viewer.address);
    const cookie = cookies.get(port);
    const tag = (await request(viewer.address, "/scene/Sun_path.wrl")).headers.etag;
    const answers = [
      [200, "no-cache", () => request(viewer.address, "/")],
      [200, "public, max-age=604800", () => request(viewer.address, "/x_ite/x_ite.min.js")],
      [200, "no-cache", () => request(viewer.address, "/scene/Sun_path.wrl")],
      [200, "no-store", () => request(viewer.address, "/scene/status")],
      [304, "no-cache", () => request(viewer.address, "/scene/Sun_path.wrl", { headers: { "If-None-Match": tag } })],
      [303, "no-store", () => request(viewer.address, `/?token=${viewer.secret}`, { anonymous: true })],
      [400, "no-store", () => rawAnswer(viewer.address,
        `GET / HTTP/1.1\r\nHost: ${host}\r\nHost: ${host}\r\nCookie: ${cookie}\r\nConnection: close\r\n\r\n`)],
      [400, "no-store", () => rawAnswer(viewer.address, "GET / HTTP/1.1\r\nHost bad\r\n\r\n")],
      [403, "no-store", () => request(viewer.address, "/", { anonymous: true })],
      [404, "no-store", () => request(viewer.address, "/nowhere")],
      [404, "no-store", () => request(viewer.address, "/", { headers: { Host: "evil.example" } })],
      [405, "no-store", () => request(viewer.address, "/", { method: "DELETE" })],
      [431, "no-store", () => rawAnswer(viewer.address,
        `GET / HTTP/1.1\r\nHost: ${host}\r\nX-Big: ${"x".repeat(20000)}\r\n\r\n`)],
      [503, "no-store", () => whileFailing({ open: "EMFILE" }, () => request(viewer.address, "/scene/status"))],
    ];
    for (const [status, caching, ask] of answers) {
      const answer = await ask();
      const what = `${status} (${answer.status})`;
      assert.equal(answer.status, status, what);
      assert.equal(answer.headers["content-security-policy"],
        "default-src 'self' data: blob:; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
        "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'", what);
      assert.equal(answer.headers["x-content-type-options"], "nosniff", what);
      assert.equal(answer.headers["referrer-policy"], "no-referrer", what);
      assert.equal(answer.headers["cache-control"], caching, what);
    }
  });
});

describe("out of descriptors or memory", () => {
  test("each file and the status answer 503, never \"no scene\", and the same as before after", async () => {
    const before = {};
    const paths = ["/", "/page/viewer.js", "/x_ite/x_ite.min.js", "/scene/Sun_path.wrl", "/scene/status"];
    for (const requestPath of paths) {
      before[requestPath] = (await request(viewer.address, requestPath)).body;
    }
    for (const how of [{ open: "EMFILE" }, { open: "ENFILE" }, { open: "ENOMEM" }, { read: "allocation" }]) {
      // The same scene under a new inode: the status has to read it again.
      fs.writeFileSync(path.join(directory, "Sun_path.wrl.new"), SCENE);
      fs.renameSync(path.join(directory, "Sun_path.wrl.new"), path.join(directory, "Sun_path.wrl"));
      await whileFailing(how, async () => {
        for (const requestPath of paths) {
          const answer = await request(viewer.address, requestPath);
          const what = `${JSON.stringify(how)}: ${requestPath}`;
          // X_ITE's files and the page's are found before being read.
          assert.equal(answer.status, 503, what);
          assert.equal(answer.headers["retry-after"], "1", what);
          assert.match(answer.body.toString("utf8"), /manque de ressources/, what);
        }
      });
    }
    for (const requestPath of paths) {
      assert.deepEqual((await request(viewer.address, requestPath)).body, before[requestPath], requestPath);
    }
  });

  test("a server out of descriptors answers 503 on its open connections, then recovers", async () => {
    const LIMIT = 64;
    const place = scratchDirectory();
    fs.writeFileSync(path.join(place, "Sun_path.wrl"), SCENE);
    const server = childProcess.spawn("prlimit", [`--nofile=${LIMIT}:${LIMIT}`, process.execPath, COMMAND,
                                                  "--no-open", "--port", "0", place],
                                      { stdio: ["ignore", "pipe", "inherit"] });
    const exited = new Promise((resolve) => server.once("exit", resolve));
    const idle = [];
    try {
      const lines = readline.createInterface({ input: server.stdout });
      const address = await new Promise((resolve) => lines.once("line", resolve));
      const { port } = new URL(address);
      const opened = await request(address, new URL(address).pathname + new URL(address).search);
      cookies.set(port, opened.headers["set-cookie"][0].split(";")[0]);
      const expected = JSON.parse((await request(address, "/scene/status")).body);
      assert.notEqual(expected.scene, null);

      // As many idle connections as the server can take, and more: those it
      // has no descriptor for, it closes at once.
      const descriptors = () => fs.readdirSync(`/proc/${server.pid}/fd`).length;
      let closed = 0;
      for (let i = 0; i < LIMIT + 8; ++i) {
        const socket = net.connect(Number(port), "127.0.0.1");
        socket.on("error", () => {});
        socket.on("close", () => {
          closed += 1;
        });
        idle.push(socket);
      }
      await until(() => descriptors() >= LIMIT && closed >= 8, "the server's descriptors all taken");
      // The first connection was taken before the table filled.
      assert.equal(idle[0].destroyed, false);
      const full = await rawAnswer(address,
        `GET /scene/status HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nCookie: ${cookies.get(port)}\r\n\r\n`, idle[0]);
      assert.equal(full.status, 503);
      assert.equal(full.headers["retry-after"], "1");

      for (const socket of idle) {
        socket.destroy();
      }
      await until(() => descriptors() <= LIMIT / 2, "the idle connections closed by the server");
      const recovered = await request(address, "/scene/status");
      assert.equal(recovered.status, 200);
      assert.deepEqual(JSON.parse(recovered.body), expected);
    } finally {
      for (const socket of idle) {
        socket.destroy();
      }
      server.kill("SIGINT");
    }
    assert.equal(await exited, 0);
  });

  test("polls of a large unchanged scene read none of it", async () => {
    const place = scratchDirectory();
    const scene = path.join(place, "Sun_path.wrl");
    const large = Buffer.alloc(50 * 1024 * 1024, "0.000000 ");
    fs.writeFileSync(scene, large);
    const own = await start({ roots, directory: place });
    // Every descriptor opened on the scene, and what was read through it.
    const opened = { count: 0, read: 0 };
    const open = fsp.open;
    fsp.open = async (file, ...rest) => {
      const handle = await open(file, ...rest);
      if (file === scene) {
        opened.count += 1;
        for (const name of ["read", "readv", "readFile", "readLines", "createReadStream", "readableWebStream"]) {
          const original = handle[name];
          handle[name] = (...args) => {
            opened.read += 1;
            return original.apply(handle, args);
          };
        }
      }
      return handle;
    };
    try {
      const poll = async () => {
        const before = { ...opened };
        const answer = await request(own.address, "/scene/status");
        return { scene: JSON.parse(answer.body).scene, opens: opened.count - before.count,
                 reads: opened.read - before.read };
      };
      const tag = validatorOf(large);
      // A scene just written is read again until its times settle.
      let first = await poll();
      for (let i = 0; first.reads > 0 && i < 200; ++i) {
        assert.equal(first.scene, tag);
        first = await poll();
      }
      for (let i = 0; i < 5; ++i) {
        assert.deepEqual(await poll(), { scene: tag, opens: 1, reads: 0 }, `poll ${i}`);
      }
      // Another scene of the same size, put in place as sunpath does.
      const other = Buffer.from(large);
      other.write("1", 0);
      fs.writeFileSync(path.join(place, "next"), other);
      fs.renameSync(path.join(place, "next"), scene);
      const changed = await poll();
      assert.equal(changed.scene, validatorOf(other));
      assert.ok(changed.reads > 0);
    } finally {
      fsp.open = open;
      await stopServer(own.server);
    }
  });
});

describe("only the regular file at the scene's name", () => {
  test("a symbolic link, a FIFO or a directory at a scene name is refused at once", async () => {
    const place = scratchDirectory();
    const own = await start({ roots, directory: place });
    try {
      const secret = path.join(scratchDirectory(), "secret.txt");
      fs.writeFileSync(secret, SECRET);
      const scene = path.join(place, "Sun_path.wrl");
      const globe = path.join(place, "ndvi.fasir.199812.jpg");
      fs.writeFileSync(path.join(place, "real.wrl"), SCENE);
      const setups = [
        ["link out of the directory", () => fs.symlinkSync(secret, scene)],
        ["link to a scene beside it", () => fs.symlinkSync("real.wrl", scene)],
        ["globe as a link", () => fs.symlinkSync(secret, globe), "/scene/ndvi.fasir.199812.jpg"],
        ["FIFO", () => childProcess.execFileSync("mkfifo", [scene])],
        ["directory", () => fs.mkdirSync(scene)],
      ];
      for (const [what, make, requestPath = "/scene/Sun_path.wrl"] of setups) {
        make();
        const started = Date.now();
        for (const method of ["GET", "HEAD"]) {
          const answer = await request(own.address, requestPath, { method, timeout: 2000 });
          assert.equal(answer.status, 404, `${what} (${method})`);
          assert.ok(!answer.body.toString().includes("secret"), what);
        }
        assert.ok(Date.now() - started < 2000, `${what} answered without waiting`);
        if (requestPath === "/scene/Sun_path.wrl") {
          const status = await request(own.address, "/scene/status", { timeout: 2000 });
          assert.deepEqual(JSON.parse(status.body), { scene: null }, `${what}: no scene to show`);
        }
        fs.rmSync(scene, { recursive: true, force: true });
        fs.rmSync(globe, { force: true });
      }
      const none = await request(own.address, "/scene/status");
      assert.equal(none.status, 200, "no scene at all is no error");
      assert.deepEqual(JSON.parse(none.body), { scene: null });
      // The page still loads: nothing was left blocking the server.
      assert.equal((await request(own.address, "/")).status, 200);
    } finally {
      await stopServer(own.server);
    }
  });

  test("the validator follows the content, also for the same size and time", async () => {
    const place = scratchDirectory();
    const own = await start({ roots, directory: place });
    try {
      const scene = path.join(place, "Sun_path.wrl");
      const moment = new Date("2024-06-21T12:00:00Z");
      fs.writeFileSync(scene, SCENE);
      fs.utimesSync(scene, moment, moment);
      const first = await request(own.address, "/scene/Sun_path.wrl");
      const again = await request(own.address, "/scene/Sun_path.wrl", { method: "HEAD" });
      assert.equal(again.headers.etag, first.headers.etag, "the same file keeps its validator");
      const unchanged = await request(own.address, "/scene/Sun_path.wrl",
        { headers: { "If-None-Match": first.headers.etag } });
      assert.equal(unchanged.status, 304);
      assert.equal(unchanged.body.length, 0);

      // Another run's scene: same size, same modification time.
      const other = SCENE.replace("3.000000", "2.000000");
      assert.equal(other.length, SCENE.length);
      fs.writeFileSync(scene, other);
      fs.utimesSync(scene, moment, moment);
      const second = await request(own.address, "/scene/Sun_path.wrl",
        { headers: { "If-None-Match": first.headers.etag } });
      assert.equal(second.status, 200);
      assert.notEqual(second.headers.etag, first.headers.etag);
      assert.equal(second.body.toString("latin1"), other);
      assert.equal(Number(second.headers["content-length"]), second.body.length);
    } finally {
      await stopServer(own.server);
    }
  });

  test("a link and a FIFO swapped in under the scene in a loop are never served and never block", async () => {
    const place = scratchDirectory();
    const own = await start({ roots, directory: place });
    // Another process swaps the names, as someone who can write the
    // directory could: a link to a secret file, a FIFO, the real scene.
    const secret = path.join(scratchDirectory(), "secret.txt");
    fs.writeFileSync(secret, SECRET);
    fs.writeFileSync(path.join(place, "real.wrl"), SCENE);
    childProcess.execFileSync("mkfifo", [path.join(place, "fifo")]);
    const swapper = childProcess.spawn(process.execPath, ["-e", `
      const fs = require("node:fs");
      const [place, secret] = process.argv.slice(1);
      const scene = place + "/Sun_path.wrl";
      const spare = place + "/spare";
      const until = Date.now() + 60000;
      for (let i = 0; Date.now() < until; ++i) {
        fs.rmSync(spare, { force: true });
        if (i % 3 === 0) fs.symlinkSync(secret, spare);
        else if (i % 3 === 1) fs.linkSync(place + "/fifo", spare);
        else fs.linkSync(place + "/real.wrl", spare);
        fs.renameSync(spare, scene);
      }`, place, secret], { stdio: "ignore" });
    try {
      const seen = { 200: 0, 404: 0 };
      const started = Date.now();
      for (let i = 0; i < 1500; ++i) {
        const answer = await request(own.address, "/scene/Sun_path.wrl", { timeout: 3000 });
        assert.ok(answer.status === 200 || answer.status === 404, `status ${answer.status}`);
        if (answer.status === 200) {
          assert.equal(answer.body.toString("latin1"), SCENE, "only the real scene is served");
        }
        seen[answer.status] += 1;
      }
      assert.ok(seen[200] > 0 && seen[404] > 0, `both kinds of file met: ${JSON.stringify(seen)}`);
      assert.ok(Date.now() - started < 60000, "the requests never waited for the FIFO");
      assert.equal((await request(own.address, "/", { timeout: 3000 })).status, 200);
    } finally {
      swapper.kill();
      await stopServer(own.server);
    }
  });
});

describe("the sunpath-view command", () => {
  function run(argumentsList) {
    return childProcess.spawnSync(process.execPath, [COMMAND, ...argumentsList],
      { encoding: "utf8", timeout: 10000 });
  }

  test("refusals and help exit with their status and a French message", () => {
    const cases = [
      [["--help"], 0, /^Usage : sunpath-view/, "stdout"],
      [["--port", "70000"], 2, /port non valide : 70000/, "stderr"],
      [["--bogus"], 2, /option inconnue : --bogus/, "stderr"],
      [["a", "b"], 2, /un seul r\u00e9pertoire/, "stderr"],
      [[path.join(os.tmpdir(), "sunpath-view-nowhere-0")], 1, /n'est pas un r\u00e9pertoire/, "stderr"],
    ];
    for (const [argumentsList, status, pattern, stream] of cases) {
      const result = run(argumentsList);
      assert.equal(result.status, status, argumentsList.join(" "));
      assert.match(result[stream], pattern, argumentsList.join(" "));
    }
  });

  test("prints the address first, serves the directory and stops on Ctrl-C", async () => {
    const server = childProcess.spawn(process.execPath,
      [COMMAND, "--no-open", "--port", "0", directory], { stdio: ["ignore", "pipe", "pipe"] });
    const exited = new Promise((resolve) => server.once("exit", (code) => resolve(code)));
    try {
      const lines = readline.createInterface({ input: server.stdout });
      const address = await new Promise((resolve) => lines.once("line", resolve));
      assert.match(address, /^http:\/\/127\.0\.0\.1:[0-9]+\/\?token=[A-Za-z0-9_-]{43}$/);
      // The printed address turns into the cookie, which opens the scene.
      const opened = await request(address, new URL(address).pathname + new URL(address).search);
      assert.equal(opened.status, 303);
      const cookie = opened.headers["set-cookie"][0].split(";")[0];
      const scene = await request(address, "/scene/Sun_path.wrl", { headers: { Cookie: cookie } });
      assert.equal(scene.body.toString("latin1"), SCENE);
    } finally {
      server.kill("SIGINT");
    }
    assert.equal(await exited, 0);
  });

  test("opens the browser on a redirect page only its user can read, never with the secret in ps", async () => {
    // An xdg-open that notes what it was given and what it could read.
    const tools = scratchDirectory();
    const noted = path.join(tools, "noted.json");
    fs.writeFileSync(path.join(tools, "xdg-open"), `#!${process.execPath}
const fs = require("node:fs");
const page = process.argv[2];
const mode = (name) => (fs.statSync(name).mode & 0o777).toString(8);
fs.writeFileSync(${JSON.stringify(noted)} + ".part", JSON.stringify({
  argv: process.argv.slice(2), page, mode: mode(page), directoryMode: mode(require("node:path").dirname(page)),
  text: fs.readFileSync(page, "utf8"), parent: fs.readFileSync("/proc/" + process.ppid + "/cmdline", "utf8"),
}));
fs.renameSync(${JSON.stringify(noted)} + ".part", ${JSON.stringify(noted)});
`, { mode: 0o755 });
    const server = childProcess.spawn(process.execPath, [COMMAND, "--port", "0", directory], {
      stdio: ["ignore", "pipe", "pipe"],
      env: { ...process.env, DISPLAY: ":99", PATH: `${tools}:${process.env.PATH}`, XDG_RUNTIME_DIR: tools },
    });
    const exited = new Promise((resolve) => server.once("exit", (code) => resolve(code)));
    let seen;
    try {
      const lines = readline.createInterface({ input: server.stdout });
      const address = await new Promise((resolve) => lines.once("line", resolve));
      const secret = new URL(address).searchParams.get("token");
      await until(() => fs.existsSync(noted), "xdg-open started");
      seen = JSON.parse(fs.readFileSync(noted, "utf8"));
      assert.equal(seen.argv.length, 1);
      assert.ok(!seen.argv[0].includes(secret), "no secret among xdg-open's arguments");
      assert.ok(!seen.parent.includes(secret), "none in the server's command line");
      assert.equal(seen.mode, "600");
      assert.equal(seen.directoryMode, "700");
      assert.ok(seen.page.startsWith(tools + path.sep));
      assert.ok(seen.text.includes(`<meta http-equiv="refresh" content="0;url=${address}">`), seen.text);
    } finally {
      server.kill("SIGINT");
    }
    assert.equal(await exited, 0);
    assert.equal(fs.existsSync(path.dirname(seen.page)), false, "the redirect page is gone with the server");
  });
});
