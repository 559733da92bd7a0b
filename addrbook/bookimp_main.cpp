#include "addrbook/bookimp.h"

int main(int argc, char** argv) { return RunBookimp(argc, argv); }
