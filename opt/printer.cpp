#include "opt/printer.h"

// No printer is looked for.
int detect_printer() { return 0; }
