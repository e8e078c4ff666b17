#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::routing
{

struct selector_base : public mothernode
{
};

/** "selector": moves the NumChannels channels starting at ChannelIndex to the first
    channels (SelectOutput off), or the first channels to ChannelIndex (SelectOutput on),
    and optionally silences the other channels. Indexes past the block's channels move
    nothing. ChannelIndex is per voice (N = 256); the other parameters are shared.

    Moves run in place: towards lower channels in ascending order, towards higher ones in
    descending order, so no channel is read after it was overwritten.

    Thread contract: processing on the audio thread; parameter changes from other threads
    write single values that the next block reads.
*/
template <int N>
struct selector : public selector_base,
                  public polyphonic_base
{
    static constexpr bool isPolyphonic() { return N > 1; }
    static juce::String getDescription() { return "A dynamic router of the first channel (pair)"; }

    void prepare (PlaybackSpecs specs)
    {
        lastChannels = specs.numChannels;
        channelIndex.prepare (specs);
    }

    void reset() {}

    void process (ProcessBlockData& d)
    {
        apply (d.numChannels, [&d] (int dst, int src) { juce::FloatVectorOperations::copy (d.data[dst], d.data[src], d.numSamples); },
                              [&d] (int c) { juce::FloatVectorOperations::clear (d.data[c], d.numSamples); });
    }

    template <typename Frame>
    void processFrame (Frame& f)
    {
        apply ((int) f.size(), [&f] (int dst, int src) { f[(size_t) dst] = f[(size_t) src]; },
                               [&f] (int c) { f[(size_t) c] = 0.0f; });
    }

    void setChannelIndex (double v)
    {
        const auto i = juce::jlimit (0, 16, juce::roundToInt (v));
        channelIndex.forEachCurrent ([i] (int& c) { c = i; });
    }

    void setNumChannels (double v) { numChannels = juce::jlimit (0, 16, juce::roundToInt (v)); }
    void setSelectOutput (double v) { selectOutput = v > 0.5; }
    void setClearOtherChannels (double v) { clearOtherChannels = v > 0.5; }

    void createParameters (ParameterDataList& list)
    {
        auto add = [&list] (const char* name, double min, double max, double defaultValue, ParameterDescription::Callback cb)
        {
            ParameterDescription p (name, InvertibleParameterRange (min, max, 1.0));
            p.index = list.size();

            if (max == 1.0)
                p.setValueNames ({ "Disabled", "Enabled" });

            p.defaultValue = (float) defaultValue;
            p.callback = cb;
            list.add (p);
        };

        ParameterDescription::Callback cb;
        cb.bind<&selector::setChannelIndex> (*this);
        add ("ChannelIndex", 0.0, 16.0, 0.0, cb);
        cb.bind<&selector::setNumChannels> (*this);
        add ("NumChannels", 1.0, 16.0, 1.0, cb);
        cb.bind<&selector::setSelectOutput> (*this);
        add ("SelectOutput", 0.0, 1.0, 0.0, cb);
        cb.bind<&selector::setClearOtherChannels> (*this);
        add ("ClearOtherChannels", 0.0, 1.0, 1.0, cb);
    }

    bool clearOtherChannels = true;
    int numChannels = 1;
    bool selectOutput = false;
    int lastChannels = 2;
    PerVoiceData<int, N> channelIndex { 0 };

private:
    template <typename Copy, typename Clear>
    void apply (int c, Copy&& copy, Clear&& clear)
    {
        const int i = channelIndex.get();
        const int n = numChannels;

        if (i != 0)
        {
            const int m = juce::jmin (n, c - i);

            if (selectOutput)
            {
                for (int k = m; --k >= 0;)
                    copy (i + k, k);
            }
            else
            {
                for (int k = 0; k < m; ++k)
                    copy (k, i + k);
            }
        }

        if (! clearOtherChannels)
            return;

        for (int k = 0; k < c; ++k)
        {
            const bool keep = selectOutput ? (k >= i && k < i + n) : k < n;

            if (! keep)
                clear (k);
        }
    }
};

} // namespace nodeflow::routing
