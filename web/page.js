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
  const report = document.getElementById("report");
  const download = document.getElementById("download");

  const failedRun = 1;
  const mebibyte = 1024 * 1024;

  // The run under way: its worker and library. The library chosen meanwhile waits for it.
  let running = null;
  let waiting = null;
  let downloadUrl = null;
  let workerUrl = null;

  // A name in the page's text, isolated from its direction, so that a name written right to
  // left, or holding a direction override, cannot reorder the words around it.
  function nameElement(name) {
    const element = document.createElement("bdi");
    element.textContent = name;
    return element;
  }

  // Shows the parts, plain text and names, in one line that a screen reader announces.
  function showStatus(parts, isError = false) {
    statusLine.replaceChildren(...parts.map((part) =>
      typeof part === "string" ? part : nameElement(part.name)));
    statusLine.classList.toggle("error", isError);
  }

  function addReportLine(line) {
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

  function clearResult() {
    report.textContent = "";
    report.hidden = true;
    hide(download);
    download.removeAttribute("href");
    if (downloadUrl !== null) {
      URL.revokeObjectURL(downloadUrl);
      downloadUrl = null;
    }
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

  function offerDownload(symbols, name) {
    downloadUrl = URL.createObjectURL(symbols);
    download.href = downloadUrl;
    download.download = name;
    download.replaceChildren("Save ", nameElement(name), ` (${sizeText(symbols.size)})`);
    download.hidden = false;
    download.focus();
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
  // start too: it may load no worker script from an address.
  function startWorker() {
    if (workerUrl === null) {
      workerUrl = URL.createObjectURL(new Blob([`(${tervoxConverter.toString()})();`],
                                               { type: "text/javascript" }));
    }
    return new Worker(workerUrl);
  }

  // A worker that said how its run ended has ended itself; any other is stopped here.
  function endRun(workerHasEnded = false) {
    if (!workerHasEnded) {
      running.worker.terminate();
    }
    running = null;
    hide(busy);
    main.removeAttribute("aria-busy");
    chooser.value = "";
    if (waiting !== null) {
      const next = waiting;
      waiting = null;
      startConversion(next.file, next.ignoredCount);
    }
  }

  function warningText(warningCount) {
    return warningCount > 0
      ? ` The report below has ${warningCount} ${warningCount === 1 ? "warning" : "warnings"}` +
        " of lines an assembler would not take as they stand."
      : "";
  }

  function ignoredText(ignoredCount) {
    return ignoredCount > 0
      ? ` ${ignoredCount} further ${ignoredCount === 1 ? "file was" : "files were"} ignored.`
      : "";
  }

  // The console's message says what was refused, and its reason why and what to do; a run
  // that fails prints no warnings.
  function showRefusal(name, ignoredCount) {
    const lines = report.textContent.split("\n").filter((line) =>
      line.startsWith("Error") || line.startsWith("tervox: "));
    showStatus([{ name }, ` was not converted: ${lines.join(" ")}` + ignoredText(ignoredCount)],
               true);
  }

  function finishRun(message, name, ignoredCount) {
    if (message.status === failedRun || message.symbols === null) {
      showRefusal(name, ignoredCount);
    } else {
      offerDownload(message.symbols, message.symbolPath);
      showStatus([{ name }, " converted: ", { name: message.symbolPath },
                  ` is ready.${warningText(message.warningCount)}${ignoredText(ignoredCount)}`]);
    }
  }

  function handleMessage(message, name, ignoredCount) {
    if (message.kind === "line") {
      addReportLine(message.text);
    } else if (message.kind === "progress") {
      showProgress(message.stage, message.done, message.total);
    } else if (message.kind === "done") {
      finishRun(message, name, ignoredCount);
      endRun(true);
    } else {
      showStatus(["The conversion of ", { name }, ` stopped: ${message.message}. The console ` +
                  "tool converts it."], true);
      endRun(true);
    }
  }

  function startConversion(file, ignoredCount) {
    clearResult();
    const name = file.name;
    // A name always comes without a folder; anything else the tool could not write beside.
    if (name === "" || name === "." || name === ".." || name.includes("/")) {
      showStatus([`Cannot convert a file named "`, { name }, `".`], true);
      return;
    }
    let worker;
    try {
      worker = startWorker();
    } catch (error) {
      showStatus([`The converter could not start (${error.message}).`], true);
      return;
    }
    running = { worker, name };
    main.setAttribute("aria-busy", "true");
    progress.value = 0;
    progressText.textContent = "Starting the converter";
    busy.hidden = false;
    showStatus(["Converting ", { name }, "…"]);
    worker.onmessage = ({ data: message }) => {
      try {
        handleMessage(message, name, ignoredCount);
      } catch (error) {
        showStatus(["The page could not show the result for ", { name }, ` (${error.message}).`],
                   true);
        if (running !== null) {
          endRun();
        }
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      showStatus([`The conversion of `, { name }, ` stopped: ${event.message}. The console ` +
                  "tool converts it."], true);
      endRun();
    };
    worker.postMessage({ file });
  }

  // A library chosen while another is converted waits for it; a later choice takes its place.
  function convert(file, ignoredCount) {
    if (running === null) {
      startConversion(file, ignoredCount);
      return;
    }
    waiting = { file, ignoredCount };
    showStatus(["Converting ", { name: running.name }, "… ", { name: file.name },
                " is next."]);
  }

  function convertFirst(files) {
    if (files && files.length > 0) {
      convert(files[0], files.length - 1);
    }
  }

  cancelButton.addEventListener("click", () => {
    if (running === null) {
      return;
    }
    const { name } = running;
    waiting = null;
    endRun();
    showStatus(["The conversion of ", { name }, " was cancelled; no symbol file was made."]);
  });

  // Escape stops a run too, as it stops or closes what is under way elsewhere.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && running !== null) {
      event.preventDefault();
      cancelButton.click();
    }
  });

  chooser.addEventListener("change", () => convertFirst(chooser.files));

  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    dropZone.classList.add("dragging");
  });
  dropZone.addEventListener("dragleave", () => dropZone.classList.remove("dragging"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("dragging");
    convertFirst(event.dataTransfer.files);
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
      navigator.serviceWorker.register("sw.js").catch((error) =>
        showStatus([`Ready, but this page will not work offline (${error.message}).`]));
    }
  }

  // An installed page opens the libraries the system hands it, from a file manager's "Open
  // with" say.
  if ("launchQueue" in window) {
    window.launchQueue.setConsumer(async ({ files }) => {
      try {
        if (files.length > 0) {
          convert(await files[0].getFile(), files.length - 1);
        }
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

  showStatus(["Ready: drop a library, or choose one."]);
})();
