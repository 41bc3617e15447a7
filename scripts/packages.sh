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
# The benchmarks: the mawk program they race and the time command that measures.
bench_packages=(mawk time)
# The fuzz targets: clang, and its libFuzzer runtime, named after clang's major version (on
# Debian 12 libclang-rt-14-dev). fuzz_runtime_package gives the name once clang is installed.
fuzz_packages=(clang)
fuzz_runtime_package() {
    echo "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
}

# Installs whichever of the named packages are missing, with apt-get, as root or through sudo.
install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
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
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
