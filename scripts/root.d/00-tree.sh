# The folders of a new instrument and of the simulated board.
mkdir -p "$ROOT"/{dev/misc,dev/usb,param/sav,mnt/udisk,mnt/sd,tmp,proc,sim}
# The kernel release the simulated board reports ("2.6.13": the older kernel).
[ -e "$ROOT/sim/kernel_release" ] || echo "2.6.30.4" > "$ROOT/sim/kernel_release"
