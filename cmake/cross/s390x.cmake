# Cross build for Debian's s390x (big-endian, char unsigned), run under qemu-user: the stand-in
# for every big-endian machine.
set(debian_architecture s390x)
set(debian_triplet s390x-linux-gnu)
set(debian_processor s390x)
set(qemu_program qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
