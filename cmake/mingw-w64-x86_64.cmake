# Cross build for 64-bit Windows with mingw-w64; the tests run under wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TERVOX_MINGW_TRIPLE x86_64-w64-mingw32)
set(TERVOX_MINGW_PACKAGE g++-mingw-w64-x86-64)
# A 64-bit program is large address aware by itself.
set(TERVOX_MINGW_LINKER_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
