# The Debian packages the scripts need, in one list grouped by purpose, and the function that
# installs the missing ones. Sourced by scripts/setup, scripts/split-example, scripts/package,
# scripts/package-check and scripts/fuzz; the developers' document lists the same groups.

# Building the two programs: all that scripts/split-example installs.
build_packages=(cmake g++ make libncurses-dev)
# Making the Debian package (dpkg-buildflags, dpkg-shlibdeps) and checking it.
package_packages=(dpkg-dev file groff-base lintian)
# The tests: GoogleTest and GoogleMock, tmux for the real terminal, locales for the character
# set tests (localedef), and e2fsprogs, util-linux and mount for the file systems made and
# mounted in a test (mkfs.ext2, mkfs.ext4, unshare, losetup; scripts/test-coarse-times).
test_packages=(libgtest-dev libgmock-dev tmux locales e2fsprogs util-linux mount)
# The benchmarks: the mawk program they race, the time command that measures, strace and valgrind
# that count host calls and instructions, and the tools that make the xfs and btrfs images.
bench_packages=(mawk time strace valgrind xfsprogs btrfs-progs)
# The fuzz targets: clang, and its libFuzzer runtime, named after clang's major version (on
# Debian 12 libclang-rt-14-dev). fuzz_runtime_package gives the name once clang is installed.
fuzz_packages=(clang)
fuzz_runtime_package() {
    echo "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
}
# The builds for other machines (scripts/test-other-machines): qemu-user to run the programs of
# another machine here, clang with its own standard library libc++, and the sources of the test
# framework, which that build compiles with libc++. install_machine adds what one machine needs.
other_machine_packages=(qemu-user clang libc++-dev libc++abi-dev googletest)

# The Windows build (scripts/test-windows): the mingw-w64 cross compiler, wine to run its
# programs here, the sources of the test framework, which that build compiles with the cross
# compiler, the native GoogleTest and tmux of its end-to-end tests, and zip for its package.
windows_packages=(cmake make g++ g++-mingw-w64-x86-64-posix wine wine64 googletest libgtest-dev libgmock-dev tmux zip unzip)

# Runs a command as root, through sudo when not root already.
as_root() {
    if [ "$(id -u)" -ne 0 ]; then
        sudo "$@"
    else
        "$@"
    fi
}

# Installs whichever of the named packages are missing, with apt-get, as root or through sudo. A
# package may be named with its version (name=version), which is installed when it is missing.
install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "${package%%=*}" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # Another apt-get that holds dpkg's lock is waited for.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# Installs what a build for another Debian machine needs (arm64, s390x, ...), and the packages
# named after it: Debian's cross compiler for the machine (crossbuild-essential-<arch>) and the
# machine's own C, C++ and terminfo libraries from its multiarch archive, which its programs run
# with under qemu-user and which dpkg-shlibdeps reads. A library of two machines must be of one
# version, so the machine's C library is asked for in the version installed here: otherwise apt
# would rather upgrade the native one to a version the other machine's archive may lack.
# Debian 12's libncurses-dev of another machine cannot be installed: through libc6-dev it needs
# that machine's linux-libc-dev of the native version, which the security archive no longer
# carries for s390x. The build takes the machine's libtinfo.so.6 and the native headers instead.
install_machine() {
    local arch=$1
    shift
    if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the Debian architecture $arch"
        as_root dpkg --add-architecture "$arch"
        as_root apt-get update -qq
    fi
    install_missing "crossbuild-essential-$arch" "libc6:$arch=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")" \
        "libstdc++6:$arch" "libtinfo6:$arch" "$@"
}
