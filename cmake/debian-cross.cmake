# Cross build for Linux on another processor with Debian's cross compilers, against that
# architecture's own Debian libraries (multiarch: dpkg --add-architecture, then libfoo-dev:ARCH).
# The including toolchain file sets GMC_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GMC_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GMC_TRIPLET}-g++)
# The compilers search /usr/include/TRIPLET and /usr/include themselves; libraries are found in
# /usr/lib/TRIPLET, never in the build machine's own folder.
set(CMAKE_LIBRARY_ARCHITECTURE ${GMC_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GMC_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
