// Feeds raw bytes to the fixed-length import, which expects no status byte.
#define KX_FUZZ_KIND Fixed
#include "exchange/fuzz/fuzz_import.h"
