# The page's build: Debian's emscripten and its own toolchain file.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
tervox_require_tool(em++ emscripten)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
