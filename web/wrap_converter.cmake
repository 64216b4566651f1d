# Makes the page's converter script: the compiled tool and its worker's code in one function,
# tervoxConverter. The page loads the script as it loads any other and starts each worker from
# the function's own text, which works in a page opened from a folder too, where a worker script
# cannot be loaded from its address.
# Usage: cmake -DMODULE=tool.js -DWORKER=worker.js -DOUTPUT=tervox.js -P wrap_converter.cmake
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(WRITE ${OUTPUT} "// Runs in a worker of the page's, started from this function's text.\n"
                     "function tervoxConverter() {\n${module}\n${worker}}\n")
