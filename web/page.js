"use strict";
// The page's side of a conversion. The library goes into the converter's in-memory file system,
// the tool's own run converts it there and prints what the console would, and the symbol file
// comes back as a download. Nothing is sent anywhere.
(() => {
  const chooser = document.getElementById("library");
  const dropZone = document.getElementById("drop-zone");
  const statusLine = document.getElementById("status");
  const report = document.getElementById("report");
  const download = document.getElementById("download");

  // A browser cannot read a file of 2 GiB or more into memory.
  const largestLibrary = 2 ** 31 - 1;
  const failedRun = 1;

  let converter = null;
  let busy = false;
  let runNumber = 0;
  let downloadUrl = null;

  function showStatus(text, isError = false) {
    statusLine.textContent = text;
    statusLine.classList.toggle("error", isError);
  }

  function addReportLine(line) {
    report.hidden = false;
    report.textContent += line + "\n";
  }

  function clearResult() {
    report.textContent = "";
    report.hidden = true;
    download.hidden = true;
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

  // Lets the page draw what it has been told to show before a long step begins.
  function nextFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // The origin's private storage keeps a large symbol file on disk, where a download of it
  // starts at once; a page opened from a folder has none, and keeps the file in memory.
  async function downloadableFile(bytes) {
    try {
      const storage = await navigator.storage.getDirectory();
      const handle = await storage.getFileHandle("symbol-file", { create: true });
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      return await handle.getFile();
    } catch {
      return new Blob([bytes], { type: "application/octet-stream" });
    }
  }

  async function offerDownload(bytes, name) {
    downloadUrl = URL.createObjectURL(await downloadableFile(bytes));
    download.href = downloadUrl;
    download.download = name;
    download.textContent = `Save ${name} (${sizeText(bytes.length)})`;
    download.hidden = false;
    download.focus();
  }

  // Runs the tool on the library in a folder of its own, which is emptied afterwards. Gives the
  // exit status and the symbol file, whose name the run reports.
  function runTool(bytes, name) {
    const { FS } = converter;
    runNumber += 1;
    const folder = `/run-${runNumber}`;
    FS.mkdir(folder);
    FS.chdir(folder);
    try {
      FS.writeFile(name, bytes, { canOwn: true });
      const status = converter.ccall("tervox_convert", "number", ["string"], [name]);
      const symbolFile = converter.conversionResult.symbolPath;
      const made = status === 0 && FS.analyzePath(symbolFile).exists;
      return { status, symbolFile, symbols: made ? FS.readFile(symbolFile) : null };
    } finally {
      for (const entry of FS.readdir(".")) {
        if (entry !== "." && entry !== "..") {
          FS.unlink(entry);
        }
      }
      FS.chdir("/");
      FS.rmdir(folder);
    }
  }

  async function convert(file, ignoredCount) {
    if (busy || converter === null) {
      return;
    }
    busy = true;
    dropZone.setAttribute("aria-busy", "true");
    clearResult();
    try {
      const name = file.name;
      // A name always comes without a folder; anything else the tool could not write beside.
      if (name === "" || name === "." || name === ".." || name.includes("/")) {
        showStatus(`Cannot convert a file named "${name}".`, true);
        return;
      }
      if (file.size > largestLibrary) {
        showStatus(`${name} is ${sizeText(file.size)}: a browser cannot read a file of 2 GiB ` +
                   "or more. The console tool converts it.", true);
        return;
      }
      showStatus(`Reading ${name}…`);
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (error) {
        addReportLine(`Error opening file ${name}`);
        showStatus(`The browser could not read ${name} (${error.message}).`, true);
        return;
      }
      showStatus(`Converting ${name}…`);
      await nextFrame();
      let run;
      try {
        run = runTool(bytes, name);
      } catch (error) {
        showStatus(`The conversion of ${name} stopped: the browser had not enough memory ` +
                   `(${error.message}). The console tool converts it.`, true);
        return;
      }
      bytes = null;
      const ignored = ignoredCount > 0
        ? ` ${ignoredCount} further ${ignoredCount === 1 ? "file was" : "files were"} ignored.`
        : "";
      if (run.status === failedRun || run.symbols === null) {
        // The console's message says what was refused; the page adds what to do about it.
        const namedLikeItsSymbols =
          report.textContent.includes("Error: symbol file would overwrite library file ");
        const advice = namedLikeItsSymbols
          ? " Its symbol file would take its own name: rename the library so that its name " +
            "does not end in .asm, and choose it again."
          : "";
        showStatus(`${name} was not converted.${advice}${ignored}`, true);
        return;
      }
      await offerDownload(run.symbols, run.symbolFile);
      showStatus(`${name} converted: ${run.symbolFile} is ready.${ignored}`);
    } finally {
      busy = false;
      dropZone.removeAttribute("aria-busy");
      chooser.value = "";
    }
  }

  function convertFirst(files) {
    if (files && files.length > 0) {
      convert(files[0], files.length - 1);
    }
  }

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

  // The converter compiles as it loads, and is ready once its runtime has started.
  function loadConverter() {
    return new Promise((resolve, reject) => {
      createTervox({
        print: addReportLine,
        printErr: addReportLine,
        onRuntimeInitialized() {
          resolve(this);
        },
        onAbort: reject,
      });
    });
  }

  chooser.disabled = true;
  loadConverter().then(
    (loaded) => {
      converter = loaded;
      chooser.disabled = false;
      showStatus("Ready: drop a library, or choose one.");
    },
    (error) => showStatus(`The converter could not start: ${error}`, true));
})();
