#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/core/VoiceIndexHandler.h"

#include <array>

namespace nodeflow
{

/** A value per voice of a node that runs in a host of NV voices (NV = 1 for monophonic
    hosts): the voice handler of the node's last preparation picks the entry.

    - Inside the rendering of a voice, get() and forEachCurrent reach that voice's entry.
    - Outside a voice (no handler, the handler serves the calling thread for all voices, or
      no voice is being rendered) forEachCurrent reaches every entry and get() entry 0.

    Thread contract: as the node that owns it. Entries are plain values: a parameter
    change from another thread writes whole values that the audio thread reads per block.
*/
template <typename T, int NV>
class PerVoiceData
{
public:
    static_assert (NV >= 1, "a host has at least one voice");

    PerVoiceData() = default;
    explicit PerVoiceData (const T& initialValue) { data.fill (initialValue); }

    void prepare (const PlaybackSpecs& specs) noexcept { handler = specs.voiceIndex; }

    /** The entry the calling thread acts on (entry 0 outside a voice). */
    T& get() noexcept { return data[(size_t) getVoice()]; }
    const T& get() const noexcept { return data[(size_t) getVoice()]; }

    /** Calls f with the current voice's entry, or with every entry outside a voice. */
    template <typename F>
    void forEachCurrent (F&& f)
    {
        if (NV > 1 && VoiceIndexHandler::getCurrentVoice (handler) < 0)
        {
            for (auto& v : data)
                f (v);

            return;
        }

        f (get());
    }

    auto begin() noexcept { return data.begin(); }
    auto end() noexcept { return data.end(); }
    auto begin() const noexcept { return data.begin(); }
    auto end() const noexcept { return data.end(); }

private:
    int getVoice() const noexcept
    {
        if constexpr (NV == 1)
            return 0;
        else
            return juce::jlimit (0, NV - 1, VoiceIndexHandler::getCurrentVoice (handler));
    }

    std::array<T, (size_t) NV> data {};
    VoiceIndexHandler* handler = nullptr;
};

} // namespace nodeflow
