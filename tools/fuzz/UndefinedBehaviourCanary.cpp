// A fuzz entry point with one deliberate fault: the sum of the input's bytes added to the
// largest int but one overflows for any input whose bytes add up to 2 or more. Built like every
// libFuzzer program and replay of the fuzz folder (same sanitizers, same default options), it
// shows that such a fault ends the program with its report instead of being printed and passed
// over (tools/fuzz/ExpectUndefinedBehaviourStop.cmake runs it).

#include <climits>
#include <cstddef>
#include <cstdint>

#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    volatile int total = INT_MAX - 1;

    for (size_t i = 0; i < size; ++i)
        total = total + (int) data[i];

    return 0;
}
