#pragma once

#include "core/processors/RoutableProcessor.h"
#include "nodeflow/core/OpaqueNode.h"
#include "node_network/properties/NodeProperty.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace nodeflow::routing
{

/** The per-source destinations a matrix node routes with: for each source channel the
    output channel it goes to and the channel it is also sent to (-1: none).

    The editing thread publishes a whole new map and the audio thread reads whole maps
    only: a sequence counter around four atomic words (odd while a write is under way),
    so a reader never sees half an old and half a new routing. A reader that meets a
    write keeps the map it had; the writer never waits.
*/
class PublishedChannelMap
{
public:
    static constexpr int numChannels = 16;

    struct Map
    {
        std::array<int8_t, numChannels> channel;
        std::array<int8_t, numChannels> send;
    };

    /** A map that routes nothing. */
    static Map silent() noexcept;

    /** Editing thread. */
    void publish (const Map& m) noexcept;

    /** Audio thread: copies the latest whole map into m; false (m unchanged) while a write
        is under way. */
    bool read (Map& m) const noexcept;

private:
    std::atomic<uint32_t> sequence { 0 };
    std::array<std::atomic<uint64_t>, 4> words {};
};

/** "matrix": routes every input channel to one output channel and optionally sends it to
    a second one, summing where several inputs meet. The routing is the channel matrix
    that processors use (quor::RoutableProcessor::MatrixData); the node keeps it in its
    property "EmbeddedData" as the matrix tree in the text form of quor::valueTreeToBase64,
    so it is saved, copied and undone with the network. Each change of one side updates
    the other: a matrix edit rewrites the text, a new text restores the matrix.

    A fresh node routes nothing (every output silent until a route is set). Blocks of 1 to
    8 channels are routed; wider blocks pass unchanged.

    Thread contract: initialise, matrix edits and the property run on the editing thread;
    prepare on the preparing thread; process and the frames on the audio thread, which
    reads the channel map through PublishedChannelMap and writes peaks only when the
    matrix lock is free at once.
*/
class dynamic_matrix : public mothernode,
                       public quor::RoutableProcessor
{
public:
    static juce::String getDescription() { return "A dynamic routing matrix for any arbitrary channel routing"; }

    dynamic_matrix();
    ~dynamic_matrix() override;

    void initialise (NodeBase* n);
    void prepare (PlaybackSpecs specs);
    void reset() {}
    void process (ProcessBlockData& d) noexcept;
    void processFrame (MonoFrame& f) noexcept;
    void processFrame (StereoFrame& f) noexcept;

    void numSourceChannelsChanged() override { onMatrixChange(); }
    void numDestinationChannelsChanged() override { onMatrixChange(); }
    void connectionChanged() override { onMatrixChange(); }

    /** The map the audio thread routes with at its next block (editing thread, tests). */
    PublishedChannelMap::Map getPublishedMap() const noexcept;

    NodePropertyT<juce::String>& getEmbeddedDataProperty() noexcept { return embeddedData; }

private:
    void onMatrixChange();
    void onEmbeddedDataChange (const juce::Identifier& id, const juce::var& value);
    void refreshAudioMap() noexcept;

    template <typename Frame>
    void routeFrame (Frame& f) noexcept;

    bool updating = false;
    juce::UndoManager* undoManager = nullptr;
    PublishedChannelMap published;
    PublishedChannelMap::Map audioMap = PublishedChannelMap::silent(); // audio thread only
    NodePropertyT<juce::String> embeddedData { "EmbeddedData", juce::String() };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_matrix)
};

} // namespace nodeflow::routing
