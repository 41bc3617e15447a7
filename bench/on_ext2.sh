#!/usr/bin/env bash
# Runs a command with EXT2_DIR naming the root of a fresh ext2 file system: a file system without
# fallocate, where the host cannot reserve space ahead. The image (default 2 GiB, sparse) is made
# in /var/tmp, loop-mounted in a private mount namespace, so the mount is gone when the command
# ends, and removed afterwards. Needs root (mount, unshare -m) and mkfs.ext2.
#
# Usage: bench/on_ext2.sh [--size SIZE] COMMAND [ARGUMENTS...]
#   for example: bench/on_ext2.sh bench/split_benchmark.sh --quick --file-systems ext2 --shapes b
set -euo pipefail
size=2G
if [ "${1:-}" = --size ]; then
    size=$2
    shift 2
fi
[ $# -gt 0 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root (mount and unshare -m)" >&2; exit 1; }
command -v mkfs.ext2 > /dev/null || { echo "needs mkfs.ext2 (Debian package e2fsprogs)" >&2; exit 1; }

image=$(mktemp /var/tmp/ext2-bench-XXXXXX.img)
mountpoint=$(mktemp -d /tmp/ext2-bench-XXXXXX)
trap 'rm -f "$image"; rmdir "$mountpoint"' EXIT
truncate -s "$size" "$image"
mkfs.ext2 -q -F "$image"
EXT2_DIR=$mountpoint unshare -m sh -c 'mount --make-rprivate / && mount -o loop "$0" "$1" && shift && exec "$@"' \
    "$image" "$mountpoint" "$@"
