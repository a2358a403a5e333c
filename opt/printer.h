// The USB printer.
#pragma once

// 1 when a printer is present.
int detect_printer();
