#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor
{
class SimpleRingBuffer;
}

namespace project
{

/** What one run of a compiled project node over audio needs. */
struct NodeRunOptions
{
    juce::String nodeId { "orvo_clip_dsp" };
    juce::File networkFile;             // a network file (XML "Network" tree) to run instead of the node

    juce::File inputFile;               // a WAV file, or:
    juce::String signal;                // "sine", "impulse", "noise" or "silence"
    double frequency = 1000.0;          // Hz, sine
    double levelDb = -6.0;              // peak level of the generated signal, dBFS
    double seconds = 1.0;               // length of the generated signal

    double sampleRate = 0.0;            // 0: the input file's rate (48000 for generated signals)
    int blockSize = 512;
    juce::StringPairArray parameters;   // parameter name -> value

    juce::File outputFile;              // the processed audio, 32-bit float WAV
    juce::File telemetryFile;           // optional: the last telemetry record as "name value" lines
};

/** Reads command-line arguments:
    --node ID | --network FILE.xml, --in FILE.wav | --signal sine|impulse|noise|silence [--freq HZ] [--level DB] [--seconds S],
    --rate HZ, --block N, --set Name=Value (repeatable), --out FILE.wav, --telemetry FILE.
    With --network, --set node.Parameter=Value writes that node parameter's plain "Value" and
    --set Parameter=Value one of the root's; --telemetry is not taken.
    Each number is read whole, within its option's range (quor::argument_number). Fails with a
    message naming the faulty argument. */
juce::Result parseNodeRunArguments (const juce::StringArray& args, NodeRunOptions& options);

/** Runs the node of the project factory over the input in blocks and writes the output
    (and the telemetry record when asked). Fails with a message: unknown node or parameter,
    unreadable input, unwritable output. Runs on the calling thread. */
juce::Result runNode (const NodeRunOptions& options);

/** Runs the network of the options' file in a network holder of its own over the input
    (parameters written into the tree first) and writes the output. Fails with a message:
    an unreadable or invalid file, an unknown node or parameter, nodes that could not be
    made, errors still registered after the preparation (each printed). */
juce::Result runNetwork (const NodeRunOptions& options);

/** The command-line tool: parses, runs, prints errors; returns the process exit code (2 for
    an argument that is not UTF-8 text, 1 for any other failure). */
int runNodeCommandLine (int argc, char** argv);

/** The names of the telemetry record's first 16 entries, in order. */
const juce::StringArray& getTelemetryNames();

/** Writes the telemetry record the node left in the ring (runNode's last display ring) as
    "name value" lines, one for each of getTelemetryNames(); fails when the ring holds no
    record or the file could not be written. */
juce::Result writeTelemetryFile (const juce::File& file, quor::SimpleRingBuffer& ring);

} // namespace project
