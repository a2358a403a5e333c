# Part of the instrument's memory: a refreshed root keeps what it has.
[ "$REFRESH" = 1 ] && return 0
# The factory TDC tables of the simulated board (one per trigger kind and
# sample clock), made by the build (tool make_tdc_tables).
"$BUILD/make_tdc_tables" "$ROOT"
