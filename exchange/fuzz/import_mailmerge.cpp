// Feeds raw bytes to the mail-merge import, the first byte as separator.
#define KX_FUZZ_KIND Special
#include "exchange/fuzz/fuzz_import.h"
