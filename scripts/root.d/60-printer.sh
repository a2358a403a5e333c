# The board's print filters and the printer description of the HP LaserJet
# 1010 family: CUPS's image-to-raster filter and, as the board's raster driver,
# Debian's hpcups (hplip), with the hpcups description of the LaserJet 1010
# compiled from hplip's driver file. Without them a print reports its failure.
filters=/usr/lib/cups/filter
mkdir -p "$ROOT/usr/lib/cups/filter" "$ROOT/etc/printer"
[ -x "$filters/imagetoraster" ] && ln -sf "$filters/imagetoraster" "$ROOT/usr/lib/cups/filter/imagetoraster"
[ -x "$filters/hpcups" ] && ln -sf "$filters/hpcups" "$ROOT/usr/lib/cups/filter/rastertohp"
if command -v ppdc >/dev/null && [ -r /usr/share/cups/drv/hpcups.drv ]; then
  ppd_dir=$(mktemp -d)
  if ppdc -d "$ppd_dir" /usr/share/cups/drv/hpcups.drv 2>/dev/null && [ -r "$ppd_dir/hp-laserjet_1010.ppd" ]; then
    cp "$ppd_dir/hp-laserjet_1010.ppd" "$ROOT/etc/printer/laserjet.ppd"
  fi
  rm -rf "$ppd_dir"
fi
