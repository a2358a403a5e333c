# The settings-transfer layout the PC link reads at start-up.
install_changed "$TOP/data/protocol.inf" "$ROOT/protocol.inf"
