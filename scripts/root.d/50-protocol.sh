# The settings-transfer layout the PC link reads at start-up.
cp "$TOP/data/protocol.inf" "$ROOT/protocol.inf"
