# The simulated instrument's identity: the EEPROM as it leaves production
# (a serial number and the hardware-version block), the model marker file and
# the brand and designation line. The brand is this project's own.
"$BUILD/make_eeprom" "$ROOT/sim/eeprom.bin" --serial SIM0000001
: > "$ROOT/kvx1589r"
printf 'Quellbrook_QB2102S\n' > "$ROOT/logotype.dis"
