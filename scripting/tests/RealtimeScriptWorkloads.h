#pragma once

// Two scripts of the kind that run in realtime callbacks, shared by the engine's speed bench
// (against juce::JavascriptEngine running the same text) and the test that counts the
// allocations of their audio-thread runs. Each defines one callback: the block callback takes
// the channels (an array of two sample buffers, or in JUCE's engine two arrays of numbers),
// the note callback nothing.

namespace quor::test
{

struct RealtimeScriptWorkload
{
    const char* name;
    const char* callbackName;
    int numParameters;
    const char* code;
};

/** A script effect's block: per-sample gain and a one-pole low-pass over two channels of
    512 samples. */
inline constexpr RealtimeScriptWorkload processBlockWorkload {
    "process block", "processBlock", 1,
    "var gain = 0.5; var coefficient = 0.2; var stateL = 0.0; var stateR = 0.0;\n"
    "function processBlock(channels) {\n"
    "  var left = channels[0]; var right = channels[1];\n"
    "  for (var i = 0; i < 512; i++) {\n"
    "    stateL = stateL + coefficient * (left[i] * gain - stateL); left[i] = stateL;\n"
    "    stateR = stateR + coefficient * (right[i] * gain - stateR); right[i] = stateR;\n"
    "  }\n"
    "}\n"
};

/** A note callback that reads and writes ten properties of an object. */
inline constexpr RealtimeScriptWorkload noteOnWorkload {
    "note on", "onNoteOn", 0,
    "var voice = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, k: 9, m: 10 };\n"
    "function onNoteOn() {\n"
    "  voice.a = (voice.m + 1) % 128; voice.b = voice.a * 2; voice.c = voice.b - voice.a; voice.d = voice.c + 3;\n"
    "  voice.e = voice.d * 0.5; voice.f = voice.e + voice.a; voice.g = voice.f > 64 ? 1 : 0; voice.h = voice.g + voice.h;\n"
    "  voice.k = voice.h % 7; voice.m = voice.k + voice.a;\n"
    "}\n"
};

} // namespace quor::test
