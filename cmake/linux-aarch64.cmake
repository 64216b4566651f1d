# Cross build for 64-bit ARM Linux (arm64); the tests run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TERVOX_LINUX_TRIPLE aarch64-linux-gnu)
set(TERVOX_DEBIAN_ARCH arm64)
set(TERVOX_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
