// Uses the page in headless Firefox ESR, driven through WebDriver BiDi by puppeteer-core, as a
// user would, and checks what it shows and lets the user save against the native tool: the cases
// that matter most in every engine, beside the fuller set page_test.py runs in Chromium.
//
// Usage: firefox_test.mjs --list | CASE --page FOLDER --native TOOL
// TERVOX_PUPPETEER_CORE names npm's puppeteer-core folder (node_modules/puppeteer-core); without
// it the case is skipped. The browser is Debian's firefox-esr (TERVOX_FIREFOX names another).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const example = fs.readFileSync(path.join(root, "examples", "lib01.vkp"));
const settled = ["converted", "refused", "failed", "cancelled"];
const skip = 77;

const entries = (count) =>
  Buffer.from("0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n".repeat(count));

function expect(condition, what) {
  if (!condition) {
    throw new Error(what);
  }
}

// Serves the page's folder on 127.0.0.1 only, noting every path the page asks for; the
// browser's own look at the service worker's script, whenever it likes, is no request of the
// page's.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".txt": "text/plain" };
async function serve(folder) {
  const requests = [];
  const server = http.createServer((request, response) => {
    if (request.headers["service-worker"] !== "script") {
      requests.push(request.url);
    }
    // A folder's address gives its index.html, as a static server's does.
    const address = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, address.endsWith("/") ? `${address}index.html` : address);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] ??
                              "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  server.requests = requests;
  return server;
}

const stop = (server) => new Promise((resolve) => {
  server.closeAllConnections();
  server.close(resolve);
});

// What the native tool prints and writes for the same library: its console lines without the
// prompt, with standard error's before the time line, as the page's report shows them; its
// exit status, and the symbol file (null when it makes none).
function runNative(native, bytes, name, work) {
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  fs.writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(native, [name], { cwd: folder, stdio: ["ignore", "pipe", "pipe"],
                                          timeout: 120000 });
  let lines = run.stdout.toString("utf8").split("\n").filter((line) => line !== "" &&
    !line.startsWith("Press any key"));
  const errors = run.stderr.toString("utf8").split("\n").filter((line) => line !== "");
  const last = lines.at(-1) ?? "";
  lines = last.startsWith("Done! Time: ") ? [...lines.slice(0, -1), ...errors, last]
    : [...lines, ...errors];
  const made = fs.readdirSync(folder).filter((file) => file !== name);
  return { lines, status: run.status,
           symbols: made.length > 0 ? fs.readFileSync(path.join(folder, made[0])) : null };
}

const withoutTime = (lines) => lines.map((line) =>
  line.startsWith("Done! Time: ") ? "Done! Time: …ms" : line);
const sameReport = (page, native) =>
  JSON.stringify(withoutTime(page)) === JSON.stringify(withoutTime(native));

async function statusText(page) {
  return page.$eval("#status", (status) => status.textContent);
}

async function openPage(page, url) {
  await page.goto(url);
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.startsWith("Ready"), { timeout: 60000 });
}

async function choose(session, name, bytes) {
  const library = path.join(fs.mkdtempSync(path.join(session.work, "library-")), name);
  fs.writeFileSync(library, bytes);
  await (await session.page.$("#library")).uploadFile(library);
}

// The report's lines of the library `name`'s newest result once it has settled, and whether
// the page offers its symbol file.
async function outcome(page, name, timeout = 60000) {
  await page.waitForFunction((name, settled) => {
    const item = [...document.querySelectorAll("#results .result")]
      .find((result) => result.dataset.name === name);
    return settled.includes(item?.dataset.state);
  }, { timeout }, name, settled);
  return page.evaluate((name) => {
    const item = [...document.querySelectorAll("#results .result")]
      .find((result) => result.dataset.name === name);
    return { lines: item.querySelector(".report").textContent.split("\n").filter(Boolean),
             offered: !item.querySelector(".download").hidden, state: item.dataset.state };
  }, name);
}

// Clicks the newest link that saves `symbolName` and gives the saved file's bytes, once
// Firefox has moved it from its file of the download under way.
async function save(session, symbolName, timeout = 60000) {
  for (const file of fs.readdirSync(session.downloads)) {
    fs.rmSync(path.join(session.downloads, file));
  }
  const link = await session.page.evaluateHandle((name) =>
    [...document.querySelectorAll("#results .download")]
      .find((download) => !download.hidden && download.download === name) ?? null, symbolName);
  expect(await link.evaluate((download) => download !== null), `no link saves ${symbolName}`);
  await link.click();
  const target = path.join(session.downloads, symbolName);
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const files = fs.readdirSync(session.downloads);
    if (files.includes(symbolName) && !files.some((file) => file.endsWith(".part"))) {
      return fs.readFileSync(target);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no ${symbolName} was saved; the folder holds ` +
                  `${fs.readdirSync(session.downloads)}`);
}

async function convertsLikeNative(session, bytes, name) {
  await choose(session, name, bytes);
  const { lines, offered } = await outcome(session.page, name, 300000);
  const native = runNative(session.native, bytes, name, session.work);
  expect(native.status === 0, `the native tool failed on ${name}: ${native.lines}`);
  expect(sameReport(lines, native.lines),
         `the page shows ${JSON.stringify(lines)}, the console ${JSON.stringify(native.lines)}`);
  expect(offered, `no symbol file is offered for ${name}`);
  const symbolName = name.replace(/\.[^.]*$/, "") + ".asm";
  const saved = await save(session, symbolName, 300000);
  expect(saved.equals(native.symbols), `${symbolName} from the page differs from the native ` +
         `one: ${saved.length} bytes against ${native.symbols.length}`);
}

const cases = {
  async example_through_the_chooser_equals_native(session) {
    await convertsLikeNative(session, example, "lib01.vkp");
  },

  async million_entries_equal_native(session) {
    await convertsLikeNative(session, entries(1000000), "million.vkp");
  },

  async refusal_shows_the_console_messages(session) {
    await choose(session, "lib.asm", example);
    const { lines, offered } = await outcome(session.page, "lib.asm");
    const native = runNative(session.native, example, "lib.asm", session.work);
    const message = "Error: symbol file would overwrite library file lib.asm";
    expect(native.status === 1 && JSON.stringify(lines) === JSON.stringify(native.lines) &&
           lines.includes(message), `the page shows ${JSON.stringify(lines)}, the console ` +
           `${JSON.stringify(native.lines)}`);
    expect(!offered, "a symbol file is offered for a refused library");
    const status = await statusText(session.page);
    expect(status.includes(message) && status.includes("rename the library"),
           `the page does not say why, or what to do: ${status}`);
    await convertsLikeNative(session, example, "lib01.vkp");
  },

  async cancel_ends_the_run_and_the_next_library_converts(session) {
    const { page } = session;
    await choose(session, "large.vkp", entries(5000000));
    await page.waitForFunction(() => document.getElementById("progress").value > 0,
                               { timeout: 60000 });
    const started = Date.now();
    await page.click("#cancel");
    await page.waitForFunction(() => document.getElementById("status").textContent
      .includes("was cancelled"), { timeout: 1000 });
    expect(Date.now() - started < 1000, "the run took a second or more to cancel");
    const { offered, state } = await outcome(page, "large.vkp");
    expect(state === "cancelled" && !offered, "a symbol file is offered for a cancelled run");
    await convertsLikeNative(session, example, "lib01.vkp");
  },

  async served_page_works_once_the_server_has_gone(session) {
    await session.page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await stop(session.server);
    const url = session.page.url();
    session.server = null;
    session.page = await session.browser.newPage();
    watchErrors(session);
    await openPage(session.page, url);
    await convertsLikeNative(session, example, "lib01.vkp");
  },

  async page_opened_from_its_folder_converts(session) {
    await convertsLikeNative(session, example, "lib01.vkp");
  },
};

// An error in the page's script fails the case.
function watchErrors(session) {
  session.page.on("pageerror", (error) => session.errors.push(String(error)));
  session.page.on("console", (message) => {
    if (message.type() === "error") {
      session.errors.push(message.text());
    }
  });
}

async function run(name, pageFolder, native) {
  const puppeteerFolder = process.env.TERVOX_PUPPETEER_CORE;
  if (!puppeteerFolder) {
    console.log("skipped: TERVOX_PUPPETEER_CORE names no puppeteer-core (npm install " +
                "puppeteer-core)");
    return skip;
  }
  const puppeteer = createRequire(import.meta.url)(path.resolve(puppeteerFolder));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `tervox-firefox-${name}-`));
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const session = { work, downloads, native, errors: [], server: null };
  try {
    session.browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.TERVOX_FIREFOX ?? "/usr/bin/firefox-esr",
      headless: true,
      // A wait for a large run is one call to the browser.
      protocolTimeout: 600000,
      userDataDir: path.join(work, "profile"),
      extraPrefsFirefox: { "browser.download.dir": downloads, "browser.download.folderList": 2,
                           "browser.download.useDownloadDir": true },
    });
    session.page = await session.browser.newPage();
    watchErrors(session);
    const fromFolder = name.endsWith("_from_its_folder_converts");
    if (fromFolder) {
      await openPage(session.page, pathToFileURL(path.join(pageFolder, "index.html")).href);
    } else {
      session.server = await serve(pageFolder);
      await openPage(session.page, `http://127.0.0.1:${session.server.address().port}/index.html`);
      await session.page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      session.loadedAt = session.server.requests.length;
    }
    await cases[name](session);
    if (session.server !== null) {
      const later = session.server.requests.slice(session.loadedAt);
      expect(later.length === 0, `the page made requests after it had loaded: ${later}`);
    }
    expect(session.errors.length === 0, `the page logged errors: ${session.errors}`);
  } catch (error) {
    const status = await session.page?.$eval("#status", (line) => line.textContent)
      .catch(() => "(unknown)");
    console.log(`FAILED: ${error.message}; the page says: ${JSON.stringify(status)}`);
    return 1;
  } finally {
    await session.browser?.close();
    if (session.server !== null) {
      await stop(session.server);
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log("passed");
  return 0;
}

function main(args) {
  if (args.length === 1 && args[0] === "--list") {
    console.log(Object.keys(cases).join(";"));
    return Promise.resolve(0);
  }
  const option = (flag) => args[args.indexOf(flag) + 1];
  if (!(args[0] in cases) || !args.includes("--page") || !args.includes("--native")) {
    console.error("usage: firefox_test.mjs --list | CASE --page FOLDER --native TOOL");
    return Promise.resolve(2);
  }
  return run(args[0], path.resolve(option("--page")), path.resolve(option("--native")));
}

process.exitCode = await main(process.argv.slice(2));
