# What both ARM Linux builds share: Debian's cross compiler for the target that
# TERVOX_LINUX_TRIPLE names, and the tests under qemu-user, which finds the target's own C
# library and loader where the cross compiler's packages put them.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
tervox_require_tool(${TERVOX_LINUX_TRIPLE}-g++ crossbuild-essential-${TERVOX_DEBIAN_ARCH})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TERVOX_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TERVOX_LINUX_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TERVOX_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TERVOX_QEMU} -L /usr/${TERVOX_LINUX_TRIPLE})
