/*
 * Passes the command line to SearchMain unchanged and would return its result as the exit code.
 */
#include "search/csrch_screens.h"

int main(int argc, char** argv) { return kx::csrch::SearchMain(argc, argv); }
