/*
 * Hands the command line to RunLibcut, whose result becomes the exit status.
 */
#include "catalog/libcut.h"

int main(int argc, char** argv) { return RunLibcut(argc, argv); }
