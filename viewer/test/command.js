// The sunpath-view command as a person starts it, for the tests that drive
// it from outside: started on a directory, its printed address read, asked
// over HTTP on the loopback as a browser asks, stopped by a signal. The
// command is SUNPATH_VIEW, else the one built beside the sunpath that
// SUNPATH_BINARY names (build/src/view/sunpath-view for
// build/src/app/sunpath), else the one of the source tree's build/. A
// Windows program (sunpath-view.exe) is run under Wine.
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

function builtBeside(program) {
  return path.join(path.dirname(program), "..", "view", "sunpath-view");
}
const COMMAND = path.resolve(process.env.SUNPATH_VIEW ||
  builtBeside(process.env.SUNPATH_BINARY || path.join(__dirname, "..", "..", "build", "src", "app", "sunpath")));

// Whether a program is a Windows one (its first bytes "MZ"), to be run
// under Wine; false for anything else, or a file that is not there.
function isWindowsProgram(command) {
  try {
    const handle = fs.openSync(command, "r");
    try {
      const start = Buffer.alloc(2);
      return fs.readSync(handle, start, 0, 2, 0) === 2 && start.toString("latin1") === "MZ";
    } finally {
      fs.closeSync(handle);
    }
  } catch {
    return false;
  }
}

// How to run a command: a Windows program under Wine, anything else as it
// is. Wine finds the server of its prefix through a directory under TMPDIR:
// a Windows program keeps the TMPDIR Wine had before the tests took theirs
// (SUNPATH_WINE_TMPDIR, from test/run.sh), so as to share that server.
function commandLine(command) {
  return isWindowsProgram(command) ?
    ["env", `TMPDIR=${process.env.SUNPATH_WINE_TMPDIR || os.tmpdir()}`, "wine", command] : [command];
}

// The server under test is the Windows one, under Wine: what only Linux has
// (signals, xdg-open, prlimit, /proc, network namespaces, FIFOs) is not
// tested through it.
const UNDER_WINE = isWindowsProgram(COMMAND);

// What an address printed by sunpath-view names: its host (SECRET.localhost:
// PORT), port and secret; null for anything else.
function readAddress(line) {
  const match = /^http:\/\/([a-z2-7]{52})\.localhost:([0-9]{1,5})\/$/.exec(line);
  return match && { address: line, origin: line, host: `${match[1]}.localhost:${match[2]}`,
                    port: Number(match[2]), secret: match[1] };
}

// Starts the command on a directory with the given arguments (by default
// --no-open --port 0) and environment, through a prefix (prlimit, strace...)
// if given. Resolves once it has printed its address, with the child, what
// the address names, its output so far (lines(), errors()), exited (a
// promise of { code, signal }) and stop(signal); rejects, with what it said,
// if it ends first or prints something else.
function startCommand(directory, { args = ["--no-open", "--port", "0"], env = process.env, prefix = [],
                                   command = COMMAND } = {}) {
  const [file, ...leading] = [...prefix, ...commandLine(command)];
  const child = childProcess.spawn(file, [...leading, ...args, directory],
                                   { stdio: ["ignore", "pipe", "pipe"], env });
  const out = [];
  let err = "";
  child.stderr.on("data", (data) => {
    err += data;
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    child.once("error", (error) => reject(new Error(
      `${file} could not be started (${error.code}): build sunpath-view, or name it in SUNPATH_VIEW`)));
    lines.on("line", (line) => {
      out.push(line);
      if (out.length > 1) {
        return;
      }
      const named = readAddress(line);
      if (!named) {
        child.kill("SIGKILL");
        reject(new Error(`sunpath-view printed "${line}" where its address was expected`));
        return;
      }
      resolve({
        ...named,
        child,
        exited,
        lines: () => [...out],
        errors: () => err,
        async stop(signal = "SIGTERM") {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill(signal);
          }
          return exited;
        },
      });
    });
    exited.then(({ code, signal }) => reject(new Error(
      `sunpath-view ended (${code ?? signal}) before its address: ${out.join("\n")}${err}`)));
  });
}

// One request as a browser sends it to the viewer: to the loopback address
// given (127.0.0.1, or ::1), at the viewer's port, with its Host header
// unless headers say otherwise, the path exactly as given. Resolves with the
// status, headers and body.
function ask(viewer, requestPath, { method = "GET", headers = {}, address = "127.0.0.1", timeout = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const outgoing = http.request({
      host: address, port: viewer.port, path: requestPath, method, agent: false, setHost: false,
      headers: { Host: viewer.host, ...headers },
    }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    outgoing.setTimeout(timeout, () => outgoing.destroy(new Error(`no answer in ${timeout} ms: ${requestPath}`)));
    outgoing.on("error", reject);
    outgoing.end();
  });
}

// A request written byte for byte, for what an HTTP client would not send
// (two Host headers, a header too large, CONNECT), on a new connection to
// 127.0.0.1 or on one already open. Resolves with the status, the headers
// (named in lower case) and the body once the whole answer has come (by its
// Content-Length), or as far as it came when the server closed.
function rawAsk(port, text, open = null) {
  return new Promise((resolve, reject) => {
    const socket = open || net.connect(port, "127.0.0.1");
    let answer = Buffer.alloc(0);
    let settled = false;
    const parse = () => {
      const end = answer.indexOf("\r\n\r\n");
      const head = answer.subarray(0, end === -1 ? answer.length : end).toString("latin1");
      const match = /^HTTP\/1\.[01] ([0-9]{3})/.exec(head);
      if (!match || end === -1) {
        return null;
      }
      const headers = {};
      for (const line of head.split("\r\n").slice(1)) {
        const colon = line.indexOf(":");
        headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      return { status: Number(match[1]), headers, body: answer.subarray(end + 4) };
    };
    const finish = (result) => {
      if (!settled) {
        settled = true;
        socket.destroy();
        resolve(result);
      }
    };
    socket.setTimeout(15000, () => socket.destroy(new Error("no answer")));
    socket.on("data", (data) => {
      answer = Buffer.concat([answer, data]);
      const parsed = parse();
      if (parsed && parsed.headers["content-length"] !== undefined &&
          parsed.body.length >= Number(parsed.headers["content-length"])) {
        finish(parsed);
      }
    });
    socket.on("error", (error) => {
      // A server that answers before reading the whole request may reset it.
      if (error.code !== "ECONNRESET" && error.code !== "EPIPE") {
        settled = true;
        reject(error);
      }
    });
    socket.on("close", () => {
      const parsed = parse();
      if (parsed) {
        finish(parsed);
      } else if (!settled) {
        settled = true;
        reject(new Error(`closed without a whole answer: ${JSON.stringify(answer.toString("latin1"))}`));
      }
    });
    socket.write(text);
  });
}

// A port free on both loopback addresses when asked (a moment later, another
// program may have taken it).
async function freePort() {
  for (;;) {
    const first = net.createServer();
    await new Promise((resolve) => first.listen(0, "127.0.0.1", resolve));
    const { port } = first.address();
    const second = net.createServer();
    const held = await new Promise((resolve) => {
      second.once("error", () => resolve(false));
      second.listen(port, "::1", () => resolve(true));
    });
    await new Promise((resolve) => first.close(resolve));
    if (held) {
      await new Promise((resolve) => second.close(resolve));
      return port;
    }
  }
}

module.exports = { COMMAND, UNDER_WINE, ask, commandLine, freePort, isWindowsProgram, rawAsk, readAddress,
                   startCommand };
