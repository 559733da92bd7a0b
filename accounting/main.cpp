/*
 * Hands the command line to RunTelacct and exits with its result.
 */
#include "accounting/telacct.h"

int main(int argc, char** argv) { return RunTelacct(argc, argv); }
