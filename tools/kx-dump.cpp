// kx-dump: see dbtools/dump.cpp for usage and the output format.
#include "tools/dbtools/dbtools.h"

int main(int argc, char** argv) { return kx::tools::RunTool(kx::tools::DumpMain, argc, argv); }
