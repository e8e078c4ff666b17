#pragma once

#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/events/SuspendableTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace quor
{

/** A display of a periodic shape that a module publishes (an LFO's cycle, a shaper's
    transfer curve): it takes one table of the module's broadcaster (table pointer, value
    count, normalisation) and draws it as a path across its width.

    This class holds what the broadcaster hands to a display and builds the path from it;
    the ring-buffer display base, the look-and-feel drawing and the floating-tile panel come
    with the interface components.

    Thread contract: message thread only (construction, updates, paint). The table pointer
    stays owned by the module; a display never outlives its broadcaster's tables because
    the broadcaster is the module itself and displays hold it weakly.
*/
class WaveformComponent : public juce::Component
{
public:
    /** Colour ids of the display. */
    enum ColourIds
    {
        bgColour = 12,
        fillColour = 13,
        lineColour = 14
    };

    /** The part of a module that publishes its shape to waveform displays (the LFO, the
        oscillators, the shape effects). It keeps weak references to the displays showing
        it and refreshes them every 30 ms when the shape was marked as changed; a module
        marks it directly (markWaveformChanged) or connects its complex data
        (connectWaveformUpdaterToComplexUI), whose events mark it.

        Thread contract: the mark is one atomic flag, set from any thread (the audio thread
        included) and taken by the updater's message-thread timer with an exchange. Tables
        are fetched, displays added and removed, and paths rebuilt on the message thread.
    */
    class Broadcaster : public SuspendableTimer::Manager
    {
    public:
        /** Refreshes the displays of its broadcaster when the shape was marked: every
            complex-data event other than a display-index move marks it, the timer
            (30 ms, message thread) takes the mark and updates. */
        class Updater : public SuspendableTimer,
                        public ComplexDataUIUpdaterBase::EventListener
        {
        public:
            static constexpr int intervalMs = 30;

            explicit Updater (Broadcaster& owner);

            void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;
            void timerCallback() override;

            std::atomic<bool> dirty { false };

        private:
            Broadcaster& parent;
        };

        /** Lets a ring buffer show the broadcaster's first table: one channel of 128
            values, copied into the read buffer when the table has exactly 128 values. */
        class BroadcasterPropertyObject : public SimpleRingBuffer::PropertyObject
        {
        public:
            static constexpr int numValues = 128;

            explicit BroadcasterPropertyObject (Broadcaster* b);

            /** Forces "BufferLength" 128 and "NumChannels" 1; true when the value changed.
                Any other id is accepted as given. */
            bool checkIntProperty (const juce::Identifier& id, int& value) override;

            /** Copies table 0 into channel 0 when it holds exactly 128 values. */
            void transformReadBuffer (juce::AudioBuffer<float>& b) override;

            /** Sub-paths at (0, 0), (0, -1) and (0, -start), then a line through
                (i, -table[i]) of table 0, scaled onto the target when both have a size. */
            juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                   juce::Rectangle<float> targetBounds, double startValue) const override;

        private:
            juce::WeakReference<Broadcaster> broadcaster;
        };

        Broadcaster();
        ~Broadcaster() override;

        /** Fills the three outputs for the table index; a module without that table leaves
            numValues untouched (a display then keeps a count of 0). Message thread. */
        virtual void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) = 0;

        virtual int getNumWaveformTables() const { return 1; }

        /** Stops (suspended) or restarts the updater's timer; nothing when unchanged. */
        void onSuspendStateChange (bool shouldBeSuspended) override;

        /** Hands every table to the displays of its index (dead ones are skipped). */
        void updateData();

        void addWaveformListener (WaveformComponent* display);
        void removeWaveformListener (WaveformComponent* display);
        int getNumWaveformListeners() const noexcept;

        /** Enabled: the data's events mark the shape, and a ring buffer gets a
            BroadcasterPropertyObject of this broadcaster. Disabled: stops listening. */
        void connectWaveformUpdaterToComplexUI (ComplexDataUIBase* data, bool enable);

        /** Marks the shape as changed (any thread); the displays refresh on the next tick. */
        void markWaveformChanged() noexcept { updater.dirty.store (true, std::memory_order_release); }

        /** True once after each mark (the updater's timer uses the same exchange). */
        bool takeWaveformChange() noexcept { return updater.dirty.exchange (false, std::memory_order_acq_rel); }
        bool isWaveformChanged() const noexcept { return updater.dirty.load (std::memory_order_acquire); }

        /** Every table value passes this before it is drawn (identity unless set). */
        void setDisplayFunction (std::function<float (float)> f);
        float applyDisplayFunction (float value) const { return displayFunction ? displayFunction (value) : value; }

        /** 1: displays interpolate linearly between neighbouring values; any other value
            takes the nearest lower value (stepped shapes such as random holds). */
        void setTableInterpolation (int flag) noexcept { tableFlag.store (flag, std::memory_order_relaxed); }
        int getTableInterpolation() const noexcept { return tableFlag.load (std::memory_order_relaxed); }

        bool isUpdaterRunning() const noexcept { return updater.isTimerRunning(); }

    private:
        std::function<float (float)> displayFunction;
        std::atomic<int> tableFlag { 1 };
        Updater updater;
        juce::Array<juce::Component::SafePointer<WaveformComponent>> displays;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
        JUCE_DECLARE_NON_COPYABLE (Broadcaster)
    };

    /** The floating-tile panel "Waveform" that shows a connected module's shape; the front
        end defines it (it needs the modules and the floating tiles). */
    class Panel;

    /** A display of the broadcaster's table at that index: the broadcaster lists it and
        hands it the table at once. A null broadcaster (a module that publishes no shape)
        shows nothing. */
    WaveformComponent (Broadcaster* broadcaster, int tableIndex);
    ~WaveformComponent() override;

    /** Takes the table (owned by the module) and rebuilds the path. */
    void setWaveformTable (const float* values, int numValues, float normaliseValue);

    /** A bypassed display draws an empty path. */
    void setBypassed (bool shouldBeBypassed);

    int getTableIndex() const noexcept { return tableIndex; }
    int getNumTableValues() const noexcept { return numValues; }
    const juce::Path& getPath() const noexcept { return path; }
    Broadcaster* getBroadcaster() const noexcept { return broadcaster.get(); }

    /** Clears the path and draws the table across the width around the middle line:
        column i shows the value at i x count / width (interpolated in interpolation mode
        1), passed through the display function, at mid - v x normalise x (h - 2) / 2. */
    void rebuildPath();

    void resized() override { rebuildPath(); }
    void paint (juce::Graphics& g) override;

private:
    friend class Broadcaster;

    bool bypassed = false;
    const int tableIndex;
    juce::Path path;
    const float* tableValues = nullptr;
    int numValues = 0;
    float normalisation = 1.0f;
    juce::WeakReference<Broadcaster> broadcaster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};

} // namespace quor
