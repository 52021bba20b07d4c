# Cross build for Linux on another processor with Debian's cross compilers, against that
# architecture's own Debian libraries (multiarch: dpkg --add-architecture, then libfoo-dev:ARCH).
# The including toolchain file sets GMC_TRIPLET, GMC_QEMU and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GMC_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GMC_TRIPLET}-g++)
# The compilers search /usr/include/TRIPLET and /usr/include themselves, and CMake learns from them
# that libraries are found in /usr/lib/TRIPLET, not in the build machine's own folder.
# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GMC_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
# The tests run under qemu-user, which finds the architecture's loader and libraries where
# multiarch put them beside this machine's own.
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_LD_PREFIX=/ ${GMC_QEMU})
