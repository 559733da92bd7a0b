#pragma once

// bookimp: adds the entries of a TAPCIS address book (USERID.CIS) to the
// Telvo address book (ADDRBOOK.DB), both in the current directory.
//
//   bookimp
//
// The whole program; returns its exit code.
int RunBookimp(int argc, char** argv);
