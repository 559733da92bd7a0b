#pragma once

// What one accounting run shares from start to end; owned by the main line.

#include <cstdint>
#include <memory>
#include <string>

#include "accounting/host_table.h"
#include "accounting/rates_file.h"
#include "accounting/usage_list.h"

struct PieceThreads;

struct RunState {
  std::string log_name;           // as messages show it
  std::int16_t current_host = 0;  // from the last connection line naming one; 0 for none
  bool prime = true;              // whether the current connection is billed as prime time
  Seconds non_auto_seconds = 0;   // manual time
  HostUsageList host_usage;
  ForumUsageList forum_usage;
  HostTable hosts;
  RatesRecord rates;
  // The threads of readings in pieces, which may still be ending a piece
  // they read twice when the reading returns: joined when the last copy of
  // this goes, so that none outlives the run.
  std::shared_ptr<PieceThreads> piece_threads;
};
