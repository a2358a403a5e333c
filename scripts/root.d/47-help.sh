# The help database a new instrument has, made by the build (target "helpdb").
if [ -f "$BUILD/help/help.db" ]; then
  install_changed "$BUILD/help/help.db" "$ROOT/help.db"
else
  echo "47-help: no $BUILD/help/help.db (build first); HELP shows that there is no help" >&2
fi
