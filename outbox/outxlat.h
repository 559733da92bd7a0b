#pragma once

// outxlat: converts the messages of a KORVA outbox into messages added to the
// end of a Telvo reply file. The whole program, for its main and for tests
// that run it in-process; returns the exit code.
int RunOutxlat(int argc, char** argv);
