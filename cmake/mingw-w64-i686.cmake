# Cross build for 32-bit Windows with mingw-w64; the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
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
# No build time in the PE header, so that two builds of one commit are the same bytes. Large
# address aware: on 64-bit Windows the 32-bit program may use 4 GB of memory, not 2.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware -Wl,--no-insert-timestamp -Wl,--major-os-version,6,--minor-os-version,0,--major-subsystem-version,6,--minor-subsystem-version,0")
# Release builds are stripped as they are linked: strip would stamp its own time into the PE
# header. The stack protector is on, as on Linux; ASLR and DEP are the linker's default.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
