#!/usr/bin/env bash
# Prepares a board root as a new instrument has it: the folder tree, the
# simulated board's settings and the data files. Each piece of the system adds
# its own part in scripts/root.d/ (sourced in name order, with ROOT, TOP and
# BUILD set).
set -euo pipefail
ROOT=$1
BUILD=${2:-build}
TOP=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$ROOT"
mkdir -p "$ROOT"
ROOT=$(cd "$ROOT" && pwd)
BUILD=$(cd "$TOP" && cd "$BUILD" && pwd)
export ROOT TOP BUILD
for part in "$TOP"/scripts/root.d/*.sh; do
  [ -e "$part" ] || continue
  # shellcheck source=/dev/null
  . "$part"
done
