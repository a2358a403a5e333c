# Reads a CSV waveform file with Python's csv module and prints the square's
# period (s), its two levels (V), the data rows and the header's size:
# "period low high rows size".
import csv
import sys

with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
header = [r for r in rows[:3]]
data = [(float(r[0]), float(r[1])) for r in rows[3:] if len(r) >= 2 and r[0].strip()]
if not data:
    sys.exit("no rows")
volts = sorted(v for _, v in data)
low = volts[len(volts) // 10]
high = volts[len(volts) * 9 // 10]
middle = (low + high) / 2
rises = [t for (t0, v0), (t, v) in zip(data, data[1:]) if v0 < middle <= v]
if len(rises) < 2:
    sys.exit("fewer than two rising edges")
period = (rises[-1] - rises[0]) / (len(rises) - 1)
size = int(header[2][0].split("=")[1]) if len(header) > 2 and "=" in header[2][0] else -1
print(f"{period:.9f} {low:.6f} {high:.6f} {len(data)} {size}")
