#include "accounting/rates_form.h"

// Replaced by the terminal form.
int RunRatesEntryScreen(Console&) { return 1; }
