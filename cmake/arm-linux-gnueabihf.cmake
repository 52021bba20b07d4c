# Cross build for 32-bit ARM Linux with hardware floating point (Debian armhf: 32-bit Raspberry Pi OS).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GMC_TRIPLET arm-linux-gnueabihf)
set(GMC_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
