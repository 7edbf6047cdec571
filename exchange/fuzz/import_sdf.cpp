// Feeds raw bytes to the text-editor import over a three-field layout.
#define KX_FUZZ_KIND TextEditor
#include "exchange/fuzz/fuzz_import.h"
