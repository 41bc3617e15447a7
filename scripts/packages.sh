# The Debian packages the scripts need, in one place, and the function that installs the missing
# ones. Sourced by scripts/setup, scripts/package, scripts/package-check and scripts/fuzz; the
# README's prerequisites list the same packages.

# Building the programs and their Debian package.
build_packages=(cmake g++ make pkg-config libncurses-dev dpkg-dev file)
# The tests, the benchmarks and the package check.
# e2fsprogs, util-linux and mount make and mount the whole-second file system of
# scripts/test-coarse-times.
test_packages=(libgtest-dev libgmock-dev tmux mawk time groff-base lintian e2fsprogs util-linux mount)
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
