#include "addrbook/bookord.h"

int main(int argc, char** argv) { return RunBookord(argc, argv); }
