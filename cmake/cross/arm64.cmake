# Cross build for Debian's arm64 (aarch64: little-endian, char unsigned), run under qemu-user.
set(debian_architecture arm64)
set(debian_triplet aarch64-linux-gnu)
set(debian_processor aarch64)
set(qemu_program qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
