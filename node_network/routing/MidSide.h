#pragma once

#include "nodeflow/core/OpaqueNode.h"

namespace nodeflow::routing
{

/** "ms_encode" and "ms_decode": mid/side coding of a channel pair, frame by frame.

    Encoding turns (L, R) into (M, S) = ((L + R) / 2, (L - R) / 2); decoding turns (M, S)
    back into (M + S, M - S), so a decode after an encode gives the input again. Only a
    block or frame of exactly two channels is changed; any other channel count passes
    unchanged, because a mid/side pair has no meaning there.

    Thread contract: no state; process and the frames run on the audio thread.
*/
template <bool Encode>
struct ms_coder : public mothernode
{
    static juce::String getDescription()
    {
        return Encode ? "A MS encoder (`L-R -> M-S`)" : "A MS decoder (`M-S -> L-R`)";
    }

    static void code (float& a, float& b) noexcept
    {
        const float x = a, y = b;

        if constexpr (Encode)
        {
            a = (x + y) * 0.5f;
            b = (x - y) * 0.5f;
        }
        else
        {
            a = x + y;
            b = x - y;
        }
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels != 2)
            return;

        auto* l = d.data[0];
        auto* r = d.data[1];

        for (int i = 0; i < d.numSamples; ++i)
            code (l[i], r[i]);
    }

    void processFrame (StereoFrame& f) noexcept { code (f[0], f[1]); }
    void processFrame (MonoFrame&) noexcept {}
};

using ms_encode = ms_coder<true>;
using ms_decode = ms_coder<false>;

} // namespace nodeflow::routing
