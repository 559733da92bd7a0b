// The entry of the rates form module (see rates_form_module.h).

#include "accounting/rates_form_module.h"

extern "C" __attribute__((visibility("default"))) const RatesFormModule* TelacctRatesFormModule() {
  static const RatesFormModule module{&RunRatesEntryScreen, &RatesScreenNeeds};
  return &module;
}
