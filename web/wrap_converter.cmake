# Makes the page's converter script: the compiled tool and its worker's code in one function,
# tervoxConverter, and the tool's WebAssembly beside it, in base64, as tervoxWasm. The page
# loads the script as it loads any other, compiles the WebAssembly once, and starts each worker
# from the function's own text, which works in a page opened from a folder too, where a worker
# script cannot be loaded from its address; each worker gets the compiled module, so that none
# compiles it anew.
# Usage: cmake -DMODULE=tool.js -DWORKER=worker.js -DOUTPUT=tervox.js -P wrap_converter.cmake
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
# The tool is linked as one file, its WebAssembly held in a data address; that address is
# taken out of the worker's text, which never reads it.
set(data_address "wasmBinaryFile=\"data:application/octet-stream;base64,")
string(FIND "${module}" "${data_address}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MODULE} holds no WebAssembly in a data address")
endif()
string(LENGTH "${data_address}" prefix_length)
math(EXPR wasm_start "${start} + ${prefix_length}")
string(SUBSTRING "${module}" ${wasm_start} -1 rest)
string(FIND "${rest}" "\"" wasm_length)
string(SUBSTRING "${rest}" 0 ${wasm_length} wasm)
string(SUBSTRING "${module}" 0 ${start} before)
math(EXPR after_start "${wasm_start} + ${wasm_length} + 1")
string(SUBSTRING "${module}" ${after_start} -1 after)
file(WRITE ${OUTPUT} "// The converter's WebAssembly, which the page compiles once for all its workers.\n"
                     "const tervoxWasm = \"${wasm}\";\n"
                     "// Runs in a worker of the page's, started from this function's text.\n"
                     "function tervoxConverter() {\n${before}wasmBinaryFile=\"\"${after}\n${worker}}\n")
