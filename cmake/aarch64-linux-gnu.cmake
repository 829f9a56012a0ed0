# Cross-builds the program for ARM64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu)
# against the arm64 libraries of a multiarch system (libzstd-dev:arm64 and the like, in
# /usr/lib/aarch64-linux-gnu); what is built runs on this machine under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VORN_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VORN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORN_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORN_CROSS_TRIPLET})

# Multiarch puts the arm64 libraries beside this machine's own: with the library architecture
# set, CMake looks for them (and their CMake packages) in lib/aarch64-linux-gnu, and finds the
# headers, which the architectures share, in /usr/include.

# The tests run under qemu-user with the loader and C library of multiarch (libc6:arm64, which
# the arm64 libraries bring), not those of the cross compiler's own tree (qemu's
# -L /usr/aarch64-linux-gnu): that loader would take the other libraries, the C library among
# them, from multiarch's tree, and a loader and a C library of two releases hang the program at
# its first thread. QEMU_CPU in the environment
# chooses the emulated processor.
find_program(VORN_QEMU_AARCH64 qemu-aarch64)
if(VORN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_QEMU_AARCH64})
endif()
