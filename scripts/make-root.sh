#!/usr/bin/env bash
# Prepares a board root as a new instrument has it: the folder tree, the
# simulated board's settings and the data files. Each piece of the system adds
# its own part in scripts/root.d/ (sourced in name order, with ROOT, TOP,
# BUILD and REFRESH set).
#
#   make-root.sh DIR [BUILD]            a new instrument in DIR (anything there is removed)
#   make-root.sh --refresh DIR [BUILD]  an existing root keeps the instrument's
#                                       memory (flash, EEPROM, media); only the
#                                       files the build makes are brought up to date
#
# DSO_MODEL picks the model of a new instrument (default kvx2718r, the model
# that offers everything; the README lists the others).
set -euo pipefail
REFRESH=0
if [ "${1:-}" = --refresh ]; then
  REFRESH=1
  shift
fi
if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: make-root.sh [--refresh] DIR [BUILD]" >&2
  exit 2
fi
ROOT=$1
BUILD=${2:-build}
TOP=$(cd "$(dirname "$0")/.." && pwd)
[ "$REFRESH" = 1 ] || rm -rf -- "$ROOT"
mkdir -p -- "$ROOT"
ROOT=$(cd -- "$ROOT" && pwd)
BUILD=$(cd "$TOP" && cd -- "$BUILD" && pwd)
export ROOT TOP BUILD REFRESH

# Copies a file made by the build into the root unless the root already has
# the same bytes (a refreshed root keeps its unchanged files as they are).
install_changed() {
  cmp -s -- "$1" "$2" || cp -- "$1" "$2"
}

for part in "$TOP"/scripts/root.d/*.sh; do
  [ -e "$part" ] || continue
  # shellcheck source=/dev/null
  . "$part"
done
