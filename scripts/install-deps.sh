#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, only
# those that are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | tr -s ' \t' '\n' | grep -v '^$')
find_missing() {
  missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
}
find_missing
if [ ${#missing[@]} -gt 0 ]; then
  # Two runs at once (a second clone's CI, a developer's build) must not
  # trip over apt's lock: take turns, then look again at what is missing.
  exec 9>"${TMPDIR:-/tmp}/dso-install-deps.lock"
  flock 9
  find_missing
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  wait_lock=(-o DPkg::Lock::Timeout=600)
  $sudo_cmd apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "${wait_lock[@]}" install -y -qq "${missing[@]}"
fi
