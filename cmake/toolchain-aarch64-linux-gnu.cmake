# Cross-build for 64-bit ARM Linux on a Debian host with multiarch arm64 libraries
# (scripts/build-arm64.sh installs them). Tests run through user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps arm64 libraries beside the host's under /usr; headers are shared. Only the
# arm64 library folders may satisfy a library search, or a host library would be linked.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# CTest and test discovery run the test programs through the emulator; the arm64 loader and
# libraries live in the multiarch folders, so no sysroot argument is needed.
find_program(FT_QEMU_AARCH64 qemu-aarch64-static)
if(FT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FT_QEMU_AARCH64})
endif()
