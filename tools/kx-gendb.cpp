// kx-gendb: see dbtools/gendb.cpp for usage.
#include "tools/dbtools/dbtools.h"

int main(int argc, char** argv) { return kx::tools::RunTool(kx::tools::GendbMain, argc, argv); }
