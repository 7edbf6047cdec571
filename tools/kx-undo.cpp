// kx-undo: see dbtools/undo.cpp.
#include "tools/dbtools/dbtools.h"

int main(int argc, char** argv) { return kx::tools::RunTool(kx::tools::UndoMain, argc, argv); }
