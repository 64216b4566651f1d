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

// Counts the bytes that pass through a file system's read or write, for the progress bar.
function countBytes(streamOperations, operation, counted) {
  const original = streamOperations[operation];
  let bytes = 0;
  streamOperations[operation] = (...args) => {
    const count = original(...args);
    bytes += count;
    counted(bytes);
    return count;
  };
}

const piece = 64 * 1024 * 1024;

// Files made here grow in pieces of 64 MiB that never move: the in-memory file system would
// copy a growing file into a buffer an eighth larger each time it fills, and giving back a
// buffer of gigabytes stalls the whole tab, the page's thread too. The tool writes the symbol
// file, empties it, and may read nothing of it but its size.
function storeInPieces(MEMFS) {
  const operations = MEMFS.ops_table.file.stream;
  const copy = (node, bytes, position, toFile) => {
    for (let done = 0; done < bytes.length;) {
      const at = position + done;
      const index = Math.floor(at / piece);
      while (node.pieces.length <= index) {
        node.pieces.push(new Uint8Array(piece));
      }
      const within = at - index * piece;
      const count = Math.min(bytes.length - done, piece - within);
      if (toFile) {
        node.pieces[index].set(bytes.subarray(done, done + count), within);
      } else {
        bytes.set(node.pieces[index].subarray(within, within + count), done);
      }
      done += count;
    }
  };
  operations.write = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    node.pieces ??= [];
    copy(node, buffer.subarray(offset, offset + length), position, true);
    node.usedBytes = Math.max(node.usedBytes, position + length);
    node.timestamp = Date.now();
    return length;
  };
  operations.read = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    const count = Math.max(0, Math.min(length, node.usedBytes - position));
    if (node.pieces && count > 0) {
      copy(node, buffer.subarray(offset, offset + count), position, false);
    }
    return count;
  };
  const resize = MEMFS.resizeFileStorage;
  MEMFS.resizeFileStorage = (node, size) => {
    if (!node.pieces) {
      resize(node, size);
      return;
    }
    node.pieces.length = Math.min(node.pieces.length, Math.ceil(size / piece));
    const last = node.pieces.length - 1;
    if (last >= 0) {
      node.pieces[last].fill(0, size - last * piece);
    }
    node.usedBytes = size;
  };
}

// The symbol file handed over in its pieces: one copy into the Blob, none of the whole file.
function symbolBlob(FS, path) {
  const { node } = FS.lookupPath(path, { follow: true });
  const parts = (node.pieces ?? []).map((part, index) =>
    part.subarray(0, Math.min(piece, node.usedBytes - index * piece)));
  return new Blob(parts, { type: "application/octet-stream" });
}

// A browser reads at most a little under 2 GiB of a File at once, and the reader asks for a
// long line's whole rest: the file system reads it in slices, fewer bytes a call, as a system
// may.
function readInSlices(streamOperations) {
  const original = streamOperations.read;
  streamOperations.read = (stream, buffer, offset, length, position) =>
    original(stream, buffer, offset, Math.min(length, piece), position);
}

function convert(tool, file) {
  const { FS } = tool;
  const { WORKERFS, MEMFS } = FS.filesystems;
  const progress = progressReporter();
  readInSlices(WORKERFS.stream_ops);
  storeInPieces(MEMFS);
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
  const { symbolPath } = tool.conversionResult;
  const made = status === 0 && FS.analyzePath(symbolPath).exists;
  end({ kind: "done", status, symbolPath, symbols: made ? symbolBlob(FS, symbolPath) : null });
}

// The worker ends itself once it has said how the run ended: its memory, up to 4 GiB of it, is
// then given back on its own thread, not the page's.
function end(message) {
  post(message);
  self.close();
}

self.onmessage = ({ data: { file } }) => {
  const failed = (error) => end({ kind: "failed", message: String(error?.message ?? error) });
  try {
    createTervox({
      print: (text) => post({ kind: "line", text }),
      printErr: (text) => post({ kind: "line", text }),
      onAbort: failed,
      onRuntimeInitialized() {
        try {
          convert(this, file);
        } catch (error) {
          failed(error);
        }
      },
    });
  } catch (error) {
    failed(error);
  }
};
