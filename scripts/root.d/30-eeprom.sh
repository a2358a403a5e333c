# Part of the instrument's memory: a refreshed root keeps what it has.
[ "$REFRESH" = 1 ] && return 0
# The simulated instrument's identity: the EEPROM as it leaves production
# (a serial number and the hardware-version block), the model marker file and
# the brand and designation line. The brand is this project's own.
#
# DSO_MODEL picks the model marker (see the README's table); the default is
# the model that offers everything: every record length up to 2M, the dual
# window, every trigger type, MENU ON/OFF and equivalent time. The EEPROM
# matches the model: the larger external RAM ([buf] 3) where the model has
# the 2M record, the video player ([vei] 1) everywhere.
model=${DSO_MODEL:-kvx2718r}
case "$model" in
  kvx1589r|kvx2691r) buf=2 ;;
  kvx9367r|kvx4813r|kvx5924r|kvx8256r|kvx2718r) buf=3 ;;
  *)
    echo "make-root: unknown model '$model' (DSO_MODEL): one of kvx1589r kvx2691r kvx9367r kvx4813r kvx5924r kvx8256r kvx2718r" >&2
    exit 2 ;;
esac
"$BUILD/make_eeprom" "$ROOT/sim/eeprom.bin" --serial SIM0000001 --item "buf=$buf" --item vei=1
# One marker only: a root made again keeps no marker of another model.
rm -f "$ROOT"/kvx[0-9]*
: > "$ROOT/$model"
printf 'Quellbrook_QB2102S\n' > "$ROOT/logotype.dis"
