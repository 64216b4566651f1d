"use strict";
// The page's side of a conversion. It only shows: a worker of its own converts each library
// with the tool's own run, reading the library where it lies, and hands back what the console
// would print, how far it has got, and the symbol file, which the page offers for saving.
// Nothing is sent anywhere.
(() => {
  const chooser = document.getElementById("library");
  const dropZone = document.getElementById("drop-zone");
  const main = document.getElementById("main");
  const statusLine = document.getElementById("status");
  const busy = document.getElementById("busy");
  const progress = document.getElementById("progress");
  const progressText = document.getElementById("progress-text");
  const cancelButton = document.getElementById("cancel");
  const results = document.getElementById("results");
  const resultTemplate = document.getElementById("result-template");

  const mebibyte = 1024 * 1024;

  // The run under way: its worker, its library and the place of its result. The
  // libraries chosen meanwhile wait for it, in the order they were chosen.
  let running = null;
  const waiting = [];
  let workerUrl = null;
  // The converter's WebAssembly, compiled once when the page loads, and a worker started ahead
  // with it, its runtime made, waiting for the next library: a run pays for neither.
  let compiledConverter = null;
  let spareWorker = null;

  // A name in the page's text, isolated from its direction, so that a name written right to
  // left, or holding a direction override, cannot reorder the words around it.
  function nameElement(name) {
    const element = document.createElement("bdi");
    element.textContent = name;
    return element;
  }

  function textOf(parts) {
    return parts.map((part) => typeof part === "string" ? part : nameElement(part.name));
  }

  // Shows the parts, plain text and names, in one line that a screen reader announces.
  function showStatus(parts, isError = false) {
    statusLine.replaceChildren(...textOf(parts));
    statusLine.classList.toggle("error", isError);
  }

  // Every library's result stays on the page, the latest first, until the page is left: what
  // became of it, its report, and its symbol file to save.
  function addResult(name) {
    const item = resultTemplate.content.firstElementChild.cloneNode(true);
    item.dataset.name = name;
    item.querySelector(".report").setAttribute("aria-label", `Report for ${name}`);
    results.prepend(item);
    results.hidden = false;
    return item;
  }

  function settleResult(item, state, parts) {
    item.dataset.state = state;
    const summary = item.querySelector(".result-status");
    summary.replaceChildren(...textOf(parts));
    summary.classList.toggle("error", state === "refused" || state === "failed");
  }

  // What the console would print, line by line, as the run prints it.
  function addReportLine(item, line) {
    const report = item.querySelector(".report");
    report.hidden = false;
    report.textContent += line + "\n";
  }

  // Focus on an element about to be hidden moves to the chooser, never to the page's body.
  function hide(element) {
    if (element.contains(document.activeElement)) {
      chooser.focus();
    }
    element.hidden = true;
  }

  function sizeText(bytes) {
    const units = ["bytes", "KiB", "MiB", "GiB", "TiB"];
    let size = bytes;
    let unit = 0;
    while (size >= 1024 && unit < units.length - 1) {
      size /= 1024;
      unit += 1;
    }
    return unit === 0 ? `${bytes} bytes` : `${size.toFixed(1)} ${units[unit]}`;
  }

  // The link keeps its Blob until the page is left: every result can be saved as long as it
  // is shown.
  function offerDownload(item, symbols, name) {
    const download = item.querySelector(".download");
    download.href = URL.createObjectURL(symbols);
    download.download = name;
    download.replaceChildren("Save ", nameElement(name), ` (${sizeText(symbols.size)})`);
    download.hidden = false;
    // Only where the user is not elsewhere already: a library chosen meanwhile keeps the focus
    // on the chooser.
    if (document.activeElement === document.body || busy.contains(document.activeElement)) {
      download.focus();
    }
  }

  function showProgress(stage, done, total) {
    if (stage === "reading" && total > 0) {
      progress.max = total;
      progress.value = Math.min(done, total);
      progressText.textContent = `Reading the library: ${Math.floor((done * 100) / total)}%`;
    } else {
      // How long the symbol file gets is known only once it is written.
      progress.removeAttribute("value");
      progressText.textContent = `Writing the symbol file: ${Math.floor(done / mebibyte)} MiB`;
    }
  }

  // Each worker starts from the converter's own text, which a page opened from a folder can
  // start too: it may load no worker script from an address. It is handed the compiled
  // converter at once; each serves one run alone, so nothing a run leaves reaches the next.
  function startWorker() {
    if (workerUrl === null) {
      workerUrl = URL.createObjectURL(new Blob([`(${tervoxConverter.toString()})();`],
                                               { type: "text/javascript" }));
    }
    const worker = new Worker(workerUrl);
    worker.postMessage({ module: compiledConverter });
    return worker;
  }

  function startSpareWorker() {
    try {
      spareWorker = startWorker();
    } catch {
      // The next run starts its own, and says why it cannot.
      spareWorker = null;
    }
  }

  // The worker started ahead, and another started ahead in its place.
  function takeWorker() {
    const worker = spareWorker ?? startWorker();
    startSpareWorker();
    return worker;
  }

  function waitingText() {
    if (waiting.length === 0) {
      return [];
    }
    const names = waiting.map(({ file }) => ({ name: file.name }));
    const list = names.flatMap((name, index) => index === 0 ? [name]
      : [index === names.length - 1 ? " and " : ", ", name]);
    return [" ", ...list, waiting.length === 1 ? " is next." : " are next, in this order."];
  }

  // A worker that said how its run ended has ended itself; any other is stopped here. The
  // next library waiting starts, with the status of the run just ended before its own.
  function endRun(endedStatus, workerHasEnded = false) {
    if (!workerHasEnded) {
      running.worker.terminate();
    }
    running = null;
    hide(busy);
    main.removeAttribute("aria-busy");
    if (waiting.length > 0) {
      startConversion(waiting.shift(), endedStatus);
    } else {
      showStatus(endedStatus.parts, endedStatus.isError);
    }
  }

  function warningText(warningCount) {
    return warningCount > 0
      ? ` The report has ${warningCount} ${warningCount === 1 ? "warning" : "warnings"}` +
        " of lines an assembler would not take as they stand."
      : "";
  }

  // What the page says, in its own words, of a run that did not convert: the console's words
  // where the console refused the library, and what to do where the browser could not give it
  // to the converter.
  function refusalText(item, message, name) {
    if (message.unreadable) {
      return [{ name }, " could not be read: it was moved, changed or deleted after it was " +
              "chosen, or the browser may not read it. Choose it again."];
    }
    if (message.failure === "out-of-memory") {
      return [{ name }, " was not converted: it needs more memory than the page can have. " +
              "The console tool converts it."];
    }
    // A refusal's message and its reason, each a sentence of its own.
    const lines = item.querySelector(".report").textContent.split("\n").filter((line) =>
      line.startsWith("Error") || line.startsWith("tervox: "));
    const sentences = lines.map((line) => /[.!?]$/.test(line) ? line : `${line}.`);
    return [{ name }, ` was not converted: ${sentences.join(" ")}`];
  }

  function finishRun(item, message, name) {
    if (message.status !== 0 || message.symbols === null) {
      const parts = refusalText(item, message, name);
      settleResult(item, "refused", parts);
      return { parts, isError: true };
    }
    offerDownload(item, message.symbols, message.symbolPath);
    const parts = [{ name }, " converted: ", { name: message.symbolPath },
                   ` is ready.${warningText(message.warningCount)}`];
    settleResult(item, "converted", parts);
    return { parts, isError: false };
  }

  // A run that the page could not finish: the worker or the page itself failed.
  function stopRun(item, name, reason) {
    const parts = ["The conversion of ", { name }, ` stopped (${reason}). Choose the library ` +
                   "again; the console tool converts it too."];
    settleResult(item, "failed", parts);
    endRun({ parts, isError: true });
  }

  // The worker reads no File here: the page reads the library for it. One the page cannot read
  // either is not converted, as a library the worker could not read is not.
  function handBytes(worker, file, item) {
    file.arrayBuffer().then((bytes) => worker.postMessage({ bytes }, [bytes]), () => {
      if (running?.item === item) {
        endRun(finishRun(item, { status: 1, symbols: null, unreadable: true }, file.name));
      }
    });
  }

  function handleMessage(item, message, name) {
    if (message.kind === "line") {
      addReportLine(item, message.text);
    } else if (message.kind === "progress") {
      showProgress(message.stage, message.done, message.total);
    } else if (message.kind === "done") {
      endRun(finishRun(item, message, name), true);
    } else if (message.kind === "needs-bytes") {
      if (running?.item === item) {
        handBytes(running.worker, running.file, item);
      }
    } else {
      stopRun(item, name, message.message);
    }
  }

  // Starts the conversion of the file; the status of the run before it, if one has just
  // ended, stays in front.
  function startConversion({ file, item }, before = null) {
    const { name } = file;
    settleResult(item, "running", ["Converting ", { name }, "…"]);
    const announce = (parts) => showStatus(before === null ? parts
      : [...before.parts, " ", ...parts], before?.isError ?? false);
    let worker;
    try {
      worker = takeWorker();
    } catch (error) {
      const parts = [`The converter could not start (${error.message}).`];
      settleResult(item, "failed", parts);
      announce(parts);
      return;
    }
    running = { worker, item, file };
    main.setAttribute("aria-busy", "true");
    progress.value = 0;
    progressText.textContent = "Starting the converter";
    busy.hidden = false;
    announce(["Converting ", { name }, "…", ...waitingText()]);
    worker.onmessage = ({ data: message }) => {
      try {
        handleMessage(item, message, name);
      } catch (error) {
        if (running !== null && running.item === item) {
          stopRun(item, name, `the page could not show its result: ${error.message}`);
        }
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      stopRun(item, name, event.message);
    };
    worker.postMessage({ file });
  }

  // A name always comes without a folder; anything else the tool could not write beside.
  function hasFileName(name) {
    return !(name === "" || name === "." || name === ".." || name.includes("/"));
  }

  // Every library chosen is converted, in the order chosen; the one under way goes on. What is
  // not converted the status says, by name.
  function convert(files, folders = []) {
    const refused = [];
    for (const file of files) {
      if (folders.includes(file)) {
        refused.push([{ name: file.name }, " is a folder, not a library: choose a library file " +
                      "in it."]);
      } else if (!hasFileName(file.name)) {
        refused.push([`Cannot convert a file named "`, { name: file.name }, `".`]);
      } else {
        // The browser looks at the file only when first asked its size: asked now, a file
        // that changes or goes while it waits fails its reading rather than reading as empty.
        void file.size;
        const item = addResult(file.name);
        settleResult(item, "waiting", [{ name: file.name }, " waits for its turn."]);
        waiting.push({ file, item });
      }
    }
    const refusals = refused.flatMap((parts, index) => index === 0 ? parts : [" ", ...parts]);
    if (compiledConverter === null) {
      // Converted once the converter is loaded.
      showStatus([...refusals, ...(refused.length > 0 ? [" "] : []), "Loading the converter…",
                  ...waitingText()], refused.length > 0);
    } else if (running === null && waiting.length > 0) {
      startConversion(waiting.shift(), refused.length > 0 ? { parts: refusals, isError: true }
        : null);
    } else if (running !== null) {
      showStatus([...refusals, ...(refused.length > 0 ? [" "] : []), "Converting ",
                  { name: running.file.name }, "…", ...waitingText()], refused.length > 0);
    } else if (refused.length > 0) {
      showStatus(refusals, true);
    }
  }

  cancelButton.addEventListener("click", () => {
    if (running === null) {
      return;
    }
    const { file: { name }, item } = running;
    const parts = ["The conversion of ", { name }, " was cancelled; no symbol file was made."];
    settleResult(item, "cancelled", parts);
    endRun({ parts, isError: false });
  });

  // Escape stops a run too, as it stops or closes what is under way elsewhere.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && running !== null) {
      event.preventDefault();
      cancelButton.click();
    }
  });

  // Emptied at once, so that choosing the same library again converts it again.
  chooser.addEventListener("change", () => {
    const files = [...chooser.files];
    chooser.value = "";
    convert(files);
  });

  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    dropZone.classList.add("dragging");
  });
  dropZone.addEventListener("dragleave", () => dropZone.classList.remove("dragging"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("dragging");
    // A folder dropped comes as a File too, which no browser can read.
    const files = [...event.dataTransfer.files];
    const folders = [...event.dataTransfer.items].filter((item) => item.kind === "file")
      .flatMap((item, index) => item.webkitGetAsEntry?.()?.isDirectory ? [files[index]] : []);
    convert(files, folders);
  });
  // A file dropped beside the zone must not replace the page with the file's text.
  for (const type of ["dragover", "drop"]) {
    window.addEventListener(type, (event) => event.preventDefault());
  }

  // Served, the page can be installed and works offline; opened from a folder, it has neither,
  // and asks for neither.
  if (location.protocol !== "file:") {
    const manifest = document.createElement("link");
    manifest.rel = "manifest";
    manifest.href = "manifest.webmanifest";
    document.head.append(manifest);
    if ("serviceWorker" in navigator) {
      // Named by the build, so that the browser takes the script of this build, never one its
      // cache keeps from an earlier one.
      const build = document.querySelector('meta[name="tervox-build"]').content;
      navigator.serviceWorker.register(`sw.js?build=${build}`).catch((error) =>
        showStatus([`Ready, but this page will not work offline (${error.message}).`]));
    }
  }

  // An installed page opens the libraries the system hands it, from a file manager's "Open
  // with" say.
  if ("launchQueue" in window) {
    window.launchQueue.setConsumer(async ({ files }) => {
      try {
        convert(await Promise.all(files.map((handle) => handle.getFile())));
      } catch (error) {
        showStatus([`The library could not be opened (${error.message}).`], true);
      }
    });
  }

  // The page keeps nothing in the origin's private storage; what an earlier version of it kept
  // there, a symbol file of hundreds of megabytes perhaps, goes.
  navigator.storage?.getDirectory?.().then(async (storage) => {
    for await (const name of storage.keys()) {
      await storage.removeEntry(name, { recursive: true });
    }
  }).catch(() => {});

  // The WebAssembly comes in the converter's script, in base64: a page opened from its folder
  // may fetch nothing.
  WebAssembly.compile(Uint8Array.from(atob(tervoxWasm), (character) => character.charCodeAt(0)))
    .then((module) => {
      compiledConverter = module;
      startSpareWorker();
      if (waiting.length > 0) {
        startConversion(waiting.shift());
      } else {
        showStatus(["Ready: drop a library, or choose one."]);
      }
    }, (error) => showStatus([`The converter could not be loaded (${error.message}).`], true));
})();
