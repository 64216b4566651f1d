# Cross build for 32-bit ARM Linux with hardware floating point (armhf, ARMv7, as 32-bit
# Raspberry Pi OS has it); the tests run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(TERVOX_LINUX_TRIPLE arm-linux-gnueabihf)
set(TERVOX_DEBIAN_ARCH armhf)
set(TERVOX_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
