#pragma once

// The rates form as a module of its own, which telacct loads only for /R: a
// report run then loads none of the terminal libraries the form needs.

#include <string_view>

#include "accounting/rates_form.h"
#include "common/console.h"

struct RatesFormModule {
  RatesEntryResult (*run)(Console& console);
  std::string_view (*needs)(forms::InitError error);
};

// The module's file name, and the one name it exports: a function that
// returns its RatesFormModule.
constexpr const char* kRatesFormModuleFile = "telacct-rates-form.so";
constexpr const char* kRatesFormModuleEntry = "TelacctRatesFormModule";
using RatesFormModuleEntry = const RatesFormModule* (*)();
