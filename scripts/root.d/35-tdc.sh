# The factory TDC tables of the simulated board (one per trigger kind and
# sample clock), made by the build (tool make_tdc_tables).
"$BUILD/make_tdc_tables" "$ROOT"
