# What the cross builds for another Debian machine share: Debian's cross compiler for the
# machine's triplet (crossbuild-essential-<arch>), the machine's own libraries from its multiarch
# folder /usr/lib/<triplet>, and qemu-user to run its programs here. The file that includes this
# one sets debian_architecture, debian_triplet, debian_processor and qemu_program;
# debian_architecture also names the architecture of the Debian package (packaging.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${debian_processor})
set(CMAKE_C_COMPILER ${debian_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${debian_triplet}-g++)

# The terminfo library of the machine, where libtinfo6:<arch> puts it. Its headers are the native
# ones in /usr/include, which are the same on every machine; the machine's libncurses-dev, which
# would add the unversioned link, cannot always be installed beside the native one (see the
# README).
set(TINFO_LIBRARY /lib/${debian_triplet}/libtinfo.so.6 CACHE FILEPATH "terminfo library of the machine")

# CTest runs every test program through qemu-user, and the end-to-end tests start the programs
# through the same emulator. The package alone is built without it.
find_program(qemu_path ${qemu_program})
if(qemu_path)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_path})
endif()
