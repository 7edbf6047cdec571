// Feeds raw bytes to the DIF import, stopping early without a header.
#define KX_FUZZ_KIND Dif
#include "exchange/fuzz/fuzz_import.h"
