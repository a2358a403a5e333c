// The USB printer watch.
#pragma once

// 1 when a printer is present; shows its coming and going (older kernel only).
int detect_printer();
