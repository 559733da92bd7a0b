#pragma once

// bookord: sorts a Telvo address book by surname, in place.
//
//   bookord ADDRBOOK.DB
//
// The whole program; returns its exit code.
int RunBookord(int argc, char** argv);
