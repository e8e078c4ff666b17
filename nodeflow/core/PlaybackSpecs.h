#pragma once

#include <array>

namespace quor { class QuorEvent; }

namespace nodeflow
{

class VoiceIndexHandler;

/** What a node is prepared with. Plain data, copied by value into every prepare
    call; the voice handler is the one of the outermost network and tells the node
    whether it runs polyphonically. */
struct PlaybackSpecs
{
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    VoiceIndexHandler* voiceIndex = nullptr;
};

/** One block handed to a node's process: the channels are processed in place.
    Plain data owned by the caller for the duration of the call. */
struct ProcessBlockData
{
    float** data = nullptr;            // numChannels channel pointers
    quor::QuorEvent* events = nullptr; // may be null
    int numSamples = 0;
    int numEvents = 0;
    int numChannels = 0;
};

/** The names the hard-coded effects and compiled project nodes use for the same
    two records. */
using NodePrepareSpec = PlaybackSpecs;
using NodeProcessData = ProcessBlockData;

/** One sample frame of one or two channels, processed in place. */
using MonoFrame = std::array<float, 1>;
using StereoFrame = std::array<float, 2>;

} // namespace nodeflow
