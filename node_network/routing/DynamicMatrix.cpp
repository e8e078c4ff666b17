/*
 * Routes each input channel to up to two output channels, while an editor may change the routing
 * at the same time. A matrix edit runs onMatrixChange, which writes the matrix as text into the
 * node's property and publishes a compact map. New property text takes the opposite path and
 * restores the matrix. The audio side copies the published map into audioMap at the start of a
 * block or frame and routes with that copy, so it does not read connections from the matrix
 * itself.
 */
#include "node_network/routing/DynamicMatrix.h"

#include "core/processors/Processor.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"
#include "tools/valuetree/ValueConversions.h"

#include <cstring>

namespace nodeflow::routing
{

//==============================================================================
PublishedChannelMap::Map PublishedChannelMap::silent() noexcept
{
    Map m;
    m.channel.fill (-1);
    m.send.fill (-1);
    return m;
}

void PublishedChannelMap::publish (const Map& m) noexcept
{
    // Two arrays of 16 bytes make 32 bytes, which is four 64-bit words. Changing numChannels means
    // changing the word count too.
    static_assert (sizeof (Map) == 4 * sizeof (uint64_t), "the map fills the four words");
    uint64_t w[4];
    std::memcpy (w, &m, sizeof (w));

    // One writer at a time: a second, overlapping call would make the count even again in the
    // middle of a write.
    sequence.fetch_add (1, std::memory_order_acq_rel); // odd: a write is under way

    for (size_t i = 0; i < words.size(); ++i)
        words[i].store (w[i], std::memory_order_relaxed);

    // Even again. The release makes the words visible to a reader whose acquiring load sees this
    // count.
    sequence.fetch_add (1, std::memory_order_release);
}

bool PublishedChannelMap::read (Map& m) const noexcept
{
    const auto before = sequence.load (std::memory_order_acquire);

    if ((before & 1u) != 0)
        return false;

    uint64_t w[4];

    for (size_t i = 0; i < words.size(); ++i)
        w[i] = words[i].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);

    // If the count was 6 at the start and is now 7 or 8, the words may mix two maps and are
    // dropped. m is written after this check, so a failed read leaves it as it was.
    if (sequence.load (std::memory_order_relaxed) != before)
        return false;

    std::memcpy (&m, w, sizeof (w));
    return true;
}

//==============================================================================
dynamic_matrix::dynamic_matrix()
{
    published.publish (PublishedChannelMap::silent());
}

dynamic_matrix::~dynamic_matrix() = default;

void dynamic_matrix::initialise (NodeBase* n)
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    undoManager = network != nullptr ? network->getUndoManager() : nullptr;

    auto* owner = network != nullptr ? dynamic_cast<quor::Processor*> (network->getParentHolder()) : nullptr;
    getMatrix().init (owner);
    // Clearing comes before the property is bound; the other way round it would wipe a routing
    // restored from saved text.
    getMatrix().clearAllConnections();

    embeddedData.setAdditionalCallback ([this] (juce::Identifier id, juce::var v) { onEmbeddedDataChange (id, v); });
    embeddedData.initialise (n);
}

void dynamic_matrix::prepare (PlaybackSpecs specs)
{
    getMatrix().setNumDestinationChannels (specs.numChannels);
    getMatrix().setNumSourceChannels (specs.numChannels);
}

void dynamic_matrix::onMatrixChange()
{
    if (updating)
        return;

    // Storing the text can call onEmbeddedDataChange, which would restore the matrix from the text
    // just made from it. The flag stops that loop.
    const juce::ScopedValueSetter<bool> svs (updating, true);

    embeddedData.storeValue (quor::valueTreeToBase64 (getMatrix().exportAsValueTree()), undoManager);

    // Sources past the matrix's count keep -1 and so route nowhere.
    auto m = PublishedChannelMap::silent();
    const auto& matrix = getMatrix();

    for (int i = 0; i < matrix.getNumSourceChannels(); ++i)
    {
        // The matrix answers -1 for a destination at or past its count.
        m.channel[(size_t) i] = (int8_t) matrix.getConnectionForSourceChannel (i);
        m.send[(size_t) i] = (int8_t) matrix.getSendForSourceChannel (i);
    }

    published.publish (m);
}

void dynamic_matrix::onEmbeddedDataChange (const juce::Identifier&, const juce::var& value)
{
    if (updating)
        return;

    const auto text = value.toString();

    if (text.isEmpty())
        return;

    const auto tree = quor::valueTreeFromBase64 (text);

    // A text that does not decode to a matrix changes nothing (the reader logged why).
    if (! tree.hasType ("RoutingMatrix"))
        return;

    // The updating flag is not set here, so change callbacks from the matrix can still reach
    // onMatrixChange and publish the restored routing.
    getMatrix().restoreFromValueTree (tree);
}

PublishedChannelMap::Map dynamic_matrix::getPublishedMap() const noexcept
{
    auto m = PublishedChannelMap::silent();
    published.read (m);
    return m;
}

void dynamic_matrix::refreshAudioMap() noexcept
{
    // The result can be ignored: when a write is under way, audioMap keeps the previous whole map.
    published.read (audioMap);
}

template <typename Frame>
void dynamic_matrix::routeFrame (Frame& f) noexcept
{
    constexpr int n = (int) std::tuple_size<Frame>::value;
    float in[n];

    for (int i = 0; i < n; ++i)
    {
        // The frame is both input and output, so it is copied before anything is summed. With
        // channel = {1, 0}, a frame {0.2, 0.5} becomes {0.5, 0.2}.
        in[i] = f[(size_t) i];
        f[(size_t) i] = 0.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        const int c = audioMap.channel[(size_t) i];
        const int s = audioMap.send[(size_t) i];

        // The range test drops -1 as well as destinations beyond this frame's width.
        if (juce::isPositiveAndBelow (c, n)) f[(size_t) c] += in[i];
        if (juce::isPositiveAndBelow (s, n)) f[(size_t) s] += in[i];
    }
}

void dynamic_matrix::processFrame (MonoFrame& f) noexcept
{
    refreshAudioMap();
    routeFrame (f);
}

void dynamic_matrix::processFrame (StereoFrame& f) noexcept
{
    refreshAudioMap();
    routeFrame (f);
}

void dynamic_matrix::process (ProcessBlockData& d) noexcept
{
    constexpr int maxRouted = 8;
    const int numChannels = juce::jmin (d.numChannels, maxChannels);
    float peaks[maxChannels] = {};

    auto measure = [&] (bool isSource)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax (d.data[c], d.numSamples);
            // The peak is the larger magnitude: samples between -0.8 and 0.3 give 0.8.
            peaks[c] = juce::jmax (r.getEnd(), -r.getStart());
        }

        getMatrix().setGainValues (peaks, isSource);
    };

    // Source peaks must be taken before routing, which overwrites the same buffers.
    measure (true);

    if (d.numChannels <= maxRouted)
    {
        // Fetched once, so the whole block uses one routing.
        refreshAudioMap();
        float in[maxRouted], out[maxRouted];

        for (int i = 0; i < d.numSamples; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                in[c] = d.data[c][i];
                out[c] = 0.0f;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const int t = audioMap.channel[(size_t) c];
                const int s = audioMap.send[(size_t) c];

                if (juce::isPositiveAndBelow (t, numChannels)) out[t] += in[c];
                if (juce::isPositiveAndBelow (s, numChannels)) out[s] += in[c];
            }

            for (int c = 0; c < numChannels; ++c)
                d.data[c][i] = out[c];
        }
    }

    measure (false);
}

} // namespace nodeflow::routing
