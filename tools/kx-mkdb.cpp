// kx-mkdb: see dbtools/mkdb.cpp for usage.
#include "tools/dbtools/dbtools.h"

int main(int argc, char** argv) { return kx::tools::RunTool(kx::tools::MkdbMain, argc, argv); }
