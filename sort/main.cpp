/*
 * Passes the command line to SortMain and returns its exit code.
 */
#include "sort/sortscreens.h"

int main(int argc, char** argv) { return kx::csort::SortMain(argc, argv); }
