/*
 * Passes the command line to RunOutxlat and exits with its result.
 */
#include "outbox/outxlat.h"

int main(int argc, char** argv) { return RunOutxlat(argc, argv); }
