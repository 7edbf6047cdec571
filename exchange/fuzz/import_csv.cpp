// Builds the import fuzz target for the CSV reader.
#define KX_FUZZ_KIND Csv
#include "exchange/fuzz/fuzz_import.h"
