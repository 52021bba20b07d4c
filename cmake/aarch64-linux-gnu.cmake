# Cross build for 64-bit ARM Linux (Debian arm64: 64-bit Raspberry Pi OS and other boards).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GMC_TRIPLET aarch64-linux-gnu)
set(GMC_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
