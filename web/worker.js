// The converter's worker, started for one library and ended once it is converted: a fresh one
// each time, so that nothing a run leaves behind reaches the next. The tool's own run converts
// the library, read where it lies a slice at a time; the page gets what the console would
// print, how far the run has got, and the symbol file as a Blob. It runs inside
// tervoxConverter(), beside the compiled tool, createTervox.
const post = (message) => self.postMessage(message);

// At most twenty progress messages a second: more would only keep the page busy.
function progressReporter() {
  let lastPosted = -Infinity;
  return (stage, done, total) => {
    const now = performance.now();
    if (now - lastPosted >= 50) {
      lastPosted = now;
      post({ kind: "progress", stage, done, total });
    }
  };
}

// Counts the bytes that pass through a file system's read or write, for the progress bar: it is
// told once a mebibyte, since the tool writes a line a call.
function countBytes(streamOperations, operation, counted) {
  const original = streamOperations[operation];
  let bytes = 0;
  let toldAt = 0;
  streamOperations[operation] = (...args) => {
    const count = original(...args);
    bytes += count;
    if (bytes - toldAt >= 1024 * 1024) {
      toldAt = bytes;
      counted(bytes);
    }
    return count;
  };
}

const piece = 64 * 1024 * 1024;

// Files made here grow in pieces of 64 MiB that never move, and each piece, once written
// whole, goes into a Blob, which the browser keeps outside the tab's memory: the in-memory file
// system would copy a growing file into a buffer an eighth larger each time it fills, and giving
// back a buffer of gigabytes stalls the whole tab, the page's thread too. The tool writes the
// symbol file from its start to its end, may empty it, and reads nothing of it but its size; a
// write or a read into what is sealed fails as a device's would.
function storeInPieces(FS, MEMFS) {
  const operations = MEMFS.ops_table.file.stream;
  const ioError = () => new FS.ErrnoError(29);
  // The piece that holds the byte at `at`, made if need be.
  const pieceAt = (node, at) => {
    if (at < node.sealed.length * piece) {
      throw ioError();
    }
    const index = Math.floor(at / piece) - node.sealed.length;
    while (node.pieces.length <= index) {
      node.pieces.push(new Uint8Array(piece));
    }
    return node.pieces[index];
  };
  operations.write = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    node.pieces ??= [];
    node.sealed ??= [];
    for (let done = 0; done < length;) {
      const target = pieceAt(node, position + done);
      const within = (position + done) % piece;
      const count = Math.min(length - done, piece - within);
      // A line is a few dozen bytes: copied one by one, it makes no view to collect.
      if (count <= 64) {
        for (let at = 0; at < count; at += 1) {
          target[within + at] = buffer[offset + done + at];
        }
      } else {
        target.set(buffer.subarray(offset + done, offset + done + count), within);
      }
      done += count;
    }
    node.usedBytes = Math.max(node.usedBytes, position + length);
    node.timestamp = Date.now();
    while (node.pieces.length > 1 || (node.pieces.length === 1 &&
           (node.sealed.length + 1) * piece <= position + length)) {
      node.sealed.push(new Blob([node.pieces.shift()]));
    }
    return length;
  };
  operations.read = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    const count = Math.max(0, Math.min(length, node.usedBytes - position));
    for (let done = 0; node.pieces && done < count;) {
      const source = pieceAt(node, position + done);
      const within = (position + done) % piece;
      const part = Math.min(count - done, piece - within);
      buffer.set(source.subarray(within, within + part), offset + done);
      done += part;
    }
    return count;
  };
  const resize = MEMFS.resizeFileStorage;
  MEMFS.resizeFileStorage = (node, size) => {
    if (!node.pieces) {
      resize(node, size);
      return;
    }
    if (size !== 0) {
      throw ioError();
    }
    node.pieces = [];
    node.sealed = [];
    node.usedBytes = 0;
  };
}

// The symbol file handed over as one Blob of its sealed pieces and the rest of the last one.
function symbolBlob(FS, path) {
  const { node } = FS.lookupPath(path, { follow: true });
  const sealed = node.sealed ?? [];
  const rest = (node.pieces ?? []).map((part, index) => {
    const start = (sealed.length + index) * piece;
    return part.subarray(0, Math.max(0, Math.min(piece, node.usedBytes - start)));
  });
  return new Blob([...sealed, ...rest], { type: "application/octet-stream" });
}

// A browser reads at most a little under 2 GiB of a File at once, and the reader asks for a
// long line's whole rest: the file system reads it in slices, fewer bytes a call, as a system
// may.
function readInSlices(streamOperations) {
  const original = streamOperations.read;
  streamOperations.read = (stream, buffer, offset, length, position) =>
    original(stream, buffer, offset, Math.min(length, piece), position);
}

// A File the browser no longer reads (moved, changed or deleted since it was chosen) fails the
// reading as a disk's error would, so that the run ends as the tool ends it, and the page is
// told why in words of its own.
function failReadsAsTheSystem(FS, streamOperations, unreadable) {
  const original = streamOperations.read;
  streamOperations.read = (...args) => {
    try {
      return original(...args);
    } catch (error) {
      if (error instanceof FS.ErrnoError) {
        throw error;
      }
      unreadable.happened = true;
      throw new FS.ErrnoError(29);
    }
  };
}

// Where this worker reads no File at all (WebKit's, for a page opened from its folder), the page
// reads the library and hands over its bytes, which the reading takes in place of the File's.
function readFromBytes(streamOperations, bytes) {
  streamOperations.read = (stream, buffer, offset, length, position) => {
    const count = Math.max(0, Math.min(length, bytes.length - position));
    buffer.set(bytes.subarray(position, position + count), offset);
    return count;
  };
}

function readsFiles() {
  try {
    new FileReaderSync().readAsArrayBuffer(new Blob([new Uint8Array(1)]));
    return true;
  } catch {
    return false;
  }
}

function convert(tool, file, bytes) {
  const { FS } = tool;
  const { WORKERFS, MEMFS } = FS.filesystems;
  const progress = progressReporter();
  const unreadable = { happened: false };
  if (bytes !== null) {
    readFromBytes(WORKERFS.stream_ops, bytes);
  }
  failReadsAsTheSystem(FS, WORKERFS.stream_ops, unreadable);
  readInSlices(WORKERFS.stream_ops);
  storeInPieces(FS, MEMFS);
  countBytes(WORKERFS.stream_ops, "read", (bytes) => progress("reading", bytes, file.size));
  // Files made here take their operations from this table, not from MEMFS.stream_ops.
  countBytes(MEMFS.ops_table.file.stream, "write", (bytes) => progress("writing", bytes, 0));
  // The library stays in the browser's File, read where it lies; the tool sees it under its
  // own name in a folder it may write in, so that the symbol file goes beside it.
  FS.mkdir("/library");
  FS.mount(WORKERFS, { files: [file] }, "/library");
  FS.mkdir("/run");
  FS.chdir("/run");
  FS.symlink(`/library/${file.name}`, file.name);
  const status = tool.ccall("tervox_convert", "number", ["string"], [file.name]);
  const { failure, symbolPath, warningCount } = tool.conversionResult;
  const made = status === 0 && FS.analyzePath(symbolPath).exists;
  end({ kind: "done", status, failure, unreadable: unreadable.happened, symbolPath, warningCount,
        symbols: made ? symbolBlob(FS, symbolPath) : null });
}

// The worker ends itself once it has said how the run ended: its memory, up to 4 GiB of it, is
// then given back on its own thread, not the page's.
function end(message) {
  post(message);
  self.close();
}

// A worker is started ahead of its run: it is handed the page's compiled module and makes the
// tool's runtime from it at once, then waits for its one library. Nothing is said before the
// library comes, since the page listens only from then on; a start that failed is told then.
let tool = null;
let library = null;
let libraryBytes = null;
let startFailure = null;

function failed(error) {
  end({ kind: "failed", message: String(error?.message ?? error) });
}

function convertOnceBoth() {
  if (library === null) {
    return;
  }
  if (startFailure !== null) {
    failed(startFailure);
  } else if (tool !== null) {
    if (libraryBytes === null && !readsFiles()) {
      post({ kind: "needs-bytes" });
      return;
    }
    try {
      convert(tool, library, libraryBytes);
    } catch (error) {
      failed(error);
    }
  }
}

function start(module) {
  try {
    createTervox({
      print: (text) => post({ kind: "line", text }),
      printErr: (text) => post({ kind: "line", text }),
      // The module was compiled on the page; a worker may make its instance at once.
      instantiateWasm(imports, receiveInstance) {
        const instance = new WebAssembly.Instance(module, imports);
        receiveInstance(instance, module);
        return instance.exports;
      },
      onAbort(what) {
        startFailure ??= what;
        convertOnceBoth();
      },
      onRuntimeInitialized() {
        tool = this;
        convertOnceBoth();
      },
    });
  } catch (error) {
    startFailure ??= error;
    convertOnceBoth();
  }
}

self.onmessage = ({ data }) => {
  if (data.module) {
    start(data.module);
  } else if (data.bytes) {
    libraryBytes = new Uint8Array(data.bytes);
    convertOnceBoth();
  } else if (library === null) {
    library = data.file;
    convertOnceBoth();
  }
};
