# The language files a new instrument has, made by the build (target "languages").
if [ -d "$BUILD/lang/OurLanguages" ]; then
  mkdir -p "$ROOT/OurLanguages"
  for f in "$BUILD"/lang/OurLanguages/*.lan; do install_changed "$f" "$ROOT/OurLanguages/${f##*/}"; done
else
  echo "45-lang: no language files in $BUILD/lang/OurLanguages (build first); the screen shows no texts" >&2
fi
