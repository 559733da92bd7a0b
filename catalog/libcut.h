#pragma once

// libcut: splits a forum library catalog into one file per library, beside
// the catalog and named after it (FORUM.CAT gives FORUM.L1, FORUM.L2, ...).
// Runs the whole program on its command line and returns its exit code.
int RunLibcut(int argc, char** argv);
