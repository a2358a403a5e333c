# The icon files a new instrument has, made by the build (target "icons").
if [ -d "$BUILD/icons/icon" ]; then
  mkdir -p "$ROOT/icon"
  for f in "$BUILD"/icons/icon/*.ico; do install_changed "$f" "$ROOT/icon/${f##*/}"; done
else
  echo "40-icons: no icons in $BUILD/icons/icon (build first); the screen shows none" >&2
fi
