/*
 * Hands the arguments and the exit code to kx::cexp::ExpMain.
 */
#include "exchange/cexp.h"

int main(int argc, char** argv) { return kx::cexp::ExpMain(argc, argv); }
