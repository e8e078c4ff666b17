#pragma once

#include "nodeflow/core/OpaqueNode.h"

namespace nodeflow::core
{

/** "core.mono2stereo": the first channel copied into the second (further channels and
    one-channel signals untouched). Stateless; audio thread. */
struct mono2stereo
{
    static const char* getDescription() { return "converts a mono signal to a stereo signal (`L->L+R`)"; }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels > 1)
            juce::FloatVectorOperations::copy (d.data[1], d.data[0], d.numSamples);
    }

    void processFrame (StereoFrame& f) noexcept { f[1] = f[0]; }
};

/** "core.faust": this build has no Faust compiler; every preparation fails with error 19
    ("Faust is disabled. Enable faust and recompile QUOR."), everything else does nothing. */
struct faust : public mothernode
{
    void prepare (PlaybackSpecs) { Error::throwError (Error::FaustDisabled); }
};

} // namespace nodeflow::core
