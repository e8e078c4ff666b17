#pragma once

// The decoder fuzz programs' defaults: inputs of up to 256 KB, large enough to reach the
// expansion, audio and image caps; 2 seconds and 512 MB per input, so that passing a cap
// in time or memory is a finding. The command line may set each one otherwise.

#define QUOR_FUZZ_DEFAULT_FLAGS "-max_len=262144", "-timeout=2", "-rss_limit_mb=512"
#include "tools/fuzz/FuzzTimeout.h"
