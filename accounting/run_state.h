#pragma once

// What one accounting run shares from start to end; owned by the main line.

#include <cstdint>
#include <string>

#include "accounting/host_table.h"
#include "accounting/rates_file.h"
#include "accounting/usage_list.h"

struct RunState {
  std::string log_name;           // as messages show it
  std::int16_t current_host = 0;  // from the last connection line naming one; 0 for none
  bool prime = true;              // whether the current connection is billed as prime time
  Seconds non_auto_seconds = 0;   // manual time
  HostUsageList host_usage;
  ForumUsageList forum_usage;
  HostTable hosts;
  RatesRecord rates;
};
