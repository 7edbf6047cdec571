// Feeds raw bytes to the WordPerfect import over a three-field layout.
#define KX_FUZZ_KIND WordPerfect
#include "exchange/fuzz/fuzz_import.h"
