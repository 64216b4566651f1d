# What both Windows builds share: mingw-w64 for the target that TERVOX_MINGW_TRIPLE names, the
# tests under wine.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
tervox_require_tool(${TERVOX_MINGW_TRIPLE}-g++-posix ${TERVOX_MINGW_PACKAGE})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TERVOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERVOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TERVOX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TERVOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows Vista is the oldest Windows the program runs on: GetTickCount64, the clock of the
# C++ runtime, and SetFileInformationByHandle, which removes an interrupted run's file, came
# with it. The headers then declare nothing newer, and the PE header names the same version,
# so an older Windows refuses the program outright rather than missing a function.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0600 -fstack-protector-strong")
# One .exe that runs on a bare Windows machine: no C++ runtime DLLs beside it.
# No build time in the PE header, so that two builds of one commit are the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ ${TERVOX_MINGW_LINKER_FLAGS} -Wl,--no-insert-timestamp -Wl,--major-os-version,6,--minor-os-version,0,--major-subsystem-version,6,--minor-subsystem-version,0")
# Release builds are stripped as they are linked: strip would stamp its own time into the PE
# header. The stack protector is on, as on Linux; ASLR and DEP are the linker's default.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
