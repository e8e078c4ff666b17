#pragma once

#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/helpers/RestorableObject.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

class Processor;

/** A processor that sends audio into a buffer of its parent (sound generators, master
    effects): its routing matrix maps each source channel to a destination channel of the
    parent (and optionally a send destination), measures peaks for meters and is stored as
    the "RoutingMatrix" child of the module tree. The owner derives the channel pair it
    processes from the matrix (left and right source and target, -1 when unset).

    Thread contract: connections and counts change on the message or script thread under
    the write side of the matrix lock; the audio thread reads the pair under the read side
    (see readChannelPair) and writes peaks only when the read side is free at once. The
    owner's connectionChanged and the change listeners are called after the write side is
    left, never while the matrix is held: an owner may take its own lock there, and holds
    that lock elsewhere while it reads the matrix.
*/
class RoutableProcessor
{
public:
    static constexpr int maxChannels = 16;

    class MatrixData : public RestorableObject,
                       public SafeChangeBroadcaster
    {
    public:
        explicit MatrixData (RoutableProcessor* owner);
        ~MatrixData() override;

        /** Names the owner seen as a processor (null: the owner itself), then resets. */
        void init (Processor* ownerProcessor = nullptr);

        void setTargetProcessor (Processor* p);
        Processor* getTargetProcessor() const;

        void allowResizing() noexcept { resizeAllowed = true; }
        bool resizingIsAllowed() const noexcept { return resizeAllowed; }

        void setNumAllowedConnections (int n) noexcept { numAllowedConnections = n; }
        int getNumAllowedConnections() const noexcept { return numAllowedConnections; }

        /** Both clamped to 0...1 (a NaN counts as 1: no decay). */
        void setDecayFactors (float up, float down) noexcept;
        float getUpDecayFactor() const noexcept { return upDecayFactor.load(); }
        float getDownDecayFactor() const noexcept { return downDecayFactor.load(); }

        /** Clamped to 1...16; an unchanged count sends nothing. */
        void setNumSourceChannels (int n);

        /** Clamped to 1...16; the owner hears of it even when unchanged. */
        void setNumDestinationChannels (int n);

        int getNumSourceChannels() const noexcept { return numSourceChannels; }
        int getNumDestinationChannels() const noexcept { return numDestinationChannels; }

        /** Each returns true when it changed the matrix; out-of-range channels change nothing. */
        bool addConnection (int source, int destination);
        bool removeConnection (int source, int destination);
        bool addSendConnection (int source, int destination);
        bool removeSendConnection (int source, int destination);

        /** Every channel and send connection -1 (under the write lock). */
        void clearAllConnections();

        /** 0 -> 0, 1 -> 1, no sends, no peaks (under the write lock). */
        void resetToDefault();

        /** 10000 i -> i, 10001..10003 one stereo pair, 10004 i -> i % 2; else cleared. */
        void loadPreset (int presetId);

        /** -1 for a source outside the count or a stored destination outside its count. */
        int getConnectionForSourceChannel (int source) const;
        int getSendForSourceChannel (int source) const;

        //==============================================================================
        // Peaks (audio thread writes, meters read; never waits)

        void setGainValues (const float* values, bool isSource) noexcept;
        void setGainValuesFromBuffers (const juce::AudioBuffer<float>& input,
                                       const juce::AudioBuffer<float>& output,
                                       bool measureOutput) noexcept;
        float getGainValue (int channel, bool isSource) const noexcept;

        void setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd);
        bool isChannelMetered (int channel) const noexcept;
        bool isPeakMeteringEnabled() const noexcept { return peakMeteringEnabled.load(); }

        ReadWriteSpinLock& getLock() const noexcept { return lock; }
        SafeChangeBroadcaster& getBroadcaster() noexcept { return *this; }

        /** "RoutingMatrix": "NumSourceChannels", then "Channel<i>" and "Send<i>" per source. */
        juce::ValueTree saveToValueTree() const override;

        /** Another type is ignored; destinations are clamped to the channel range (out of
            range: -1, logged) so no reader indexes outside its buffer. */
        void loadFromValueTree (const juce::ValueTree& v) override;

        juce::ValueTree exportAsValueTree() const { return saveToValueTree(); }
        void restoreFromValueTree (const juce::ValueTree& v) { loadFromValueTree (v); }

    private:
        bool isRootChainDestination (int destination) const;
        int countConnections() const noexcept;
        void clearConnectionsUnlocked() noexcept;
        /** Publishes the pair of connected channels to the owner; under the write side. */
        void storeChannelPair();

        /** Tells the owner and the change listeners; called after the write side is left. */
        void notifyConnectionChanged();

        RoutableProcessor* owner;
        Processor* ownerProcessor = nullptr;
        juce::WeakReference<Processor> targetProcessor;

        int numSourceChannels = 2;
        int numDestinationChannels = 2;
        int numAllowedConnections = -1;
        int channelConnections[maxChannels];
        int sendConnections[maxChannels];
        // Written by the audio thread and read by meters: atomics, so a read is never torn.
        std::atomic<float> sourceGainValues[maxChannels] = {};
        std::atomic<float> targetGainValues[maxChannels] = {};
        std::atomic<int> meterUseCounts[maxChannels] = {};
        std::atomic<bool> peakMeteringEnabled { false };
        // Set by meters on the message thread while the audio thread decays with them.
        std::atomic<float> upDecayFactor { 1.0f };
        std::atomic<float> downDecayFactor { 0.97f };
        mutable ReadWriteSpinLock lock;
        bool resizeAllowed = false;

        JUCE_DECLARE_NON_COPYABLE (MatrixData)
    };

    RoutableProcessor();
    virtual ~RoutableProcessor();

    virtual void numSourceChannelsChanged() = 0;
    virtual void numDestinationChannelsChanged() = 0;
    virtual void connectionChanged() {}

    MatrixData& getMatrix() noexcept { return matrix; }
    const MatrixData& getMatrix() const noexcept { return matrix; }

    int getLeftSourceChannel() const noexcept { return leftSourceChannel.load(); }
    int getRightSourceChannel() const noexcept { return rightSourceChannel.load(); }
    int getLeftTargetChannel() const noexcept { return leftTargetChannel.load(); }
    int getRightTargetChannel() const noexcept { return rightTargetChannel.load(); }

    struct ChannelPair
    {
        int left = -1;
        int right = -1;
        int numDestinationChannels = 0;
        int numAllowedConnections = 0;
    };

    /** The source pair and the destination count read together (audio thread): under the
        read side of the matrix lock, or all -1 when a writer holds it at that moment. */
    ChannelPair readChannelPair() const noexcept;

private:
    friend class MatrixData;

    std::atomic<int> leftSourceChannel { -1 };
    std::atomic<int> rightSourceChannel { -1 };
    std::atomic<int> leftTargetChannel { -1 };
    std::atomic<int> rightTargetChannel { -1 };

    MatrixData matrix;
};

} // namespace quor
