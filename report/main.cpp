/*
 * Hands the command line to ReportMain and returns its result.
 */
#include "report/crpt.h"

int main(int argc, char** argv) { return kx::rpt::ReportMain(argc, argv); }
