#pragma once

#include <functional>

#include "tools/complex_data/RingBufferComponentBase.h"

namespace quor
{

/** A scrolling plot of the last seconds of values a source (a modulator) pushes, with a
    value cursor under the mouse.

    The plotter owns its ring buffer: one channel of 44100 samples (one second at 44.1 kHz),
    2 or 4 seconds from the right-click menu ("Freeze" stops the display; the base property
    object limits the ring to 131072 samples, so "4 Seconds" gives 131072). A left click
    locks the cursor where it is.

    Mode 0 shows values 0 ... 1 (unipolar), modes 1 and 2 -1 ... 1 (the labels and the cursor
    text; the curve always spans 0 ... 1 of the pushed values). Value texts come from the
    value-to-text function (the table's percentage text by default); the tooltip names the
    source when a source-name function is set.

    Colours: 256 background (transparent), 1 upper fill (0x88ffffff), 2 lower fill
    (0x44ffffff), 3 text (white). With a look-and-feel that provides the analyser methods the
    background and the curve are drawn through it.

    Sources that write into the plotter register a Connection; a plotter being deleted tells
    every live connection, so the source stops writing before the plotter is gone.

    Thread contract: addValues (and writes into getOwnRingBuffer) from one audio thread at a
    time, lock- and allocation-free (the ring buffer's writer side); everything else on the
    message thread. The read buffer is only read under its read lock, which a resize also
    takes, so a refresh never reads a buffer being replaced.
*/
class Plotter : public juce::Component,
                public RingBufferComponentBase,
                public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        plotterBackgroundColour = 256,
        upperFillColour = 1,
        lowerFillColour = 2,
        plotterTextColour = 3
    };

    enum MenuItemIds
    {
        oneSecond = 1,
        twoSeconds = 2,
        fourSeconds = 4,
        freezeItem = 1024
    };

    static constexpr int samplesPerSecond = 44100;

    /** A source that writes into the plotter: told when the plotter is being deleted. */
    struct Connection
    {
        virtual ~Connection() { masterReference.clear(); }
        virtual void plotterIsBeingDeleted (Plotter& p) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Connection)
    };

    /** Gives the ring buffer's event channel the updater when it has none, so that pushed
        values reach the display on the updater's ticks. */
    explicit Plotter (PooledUIUpdater* updater = nullptr);
    ~Plotter() override;

    /** Audio thread: writes numSamples values from data + startOffset as one channel. */
    void addValues (const float* data, int startOffset, int numSamples) noexcept;

    SimpleRingBuffer* getOwnRingBuffer() const noexcept { return ownBuffer.get(); }

    /** 0 unipolar, 1 and 2 bipolar (a modulation's mode: gain, pitch, pan). */
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    void setFont (juce::Font f);
    void setValueToTextFunction (std::function<juce::String (float)> f);
    juce::String getValueText (float value) const;

    /** A function that names the source (empty when it is gone); shown as the tooltip. */
    void setSourceNameFunction (std::function<juce::String()> f) { sourceName = std::move (f); }
    juce::String getTooltip() override;

    /** Freezes (false) or resumes the display. */
    void setRunning (bool shouldRun);
    bool isRunning() const noexcept { return running; }

    /** Resizes the ring to seconds x 44100 samples (limited by its property object). */
    void setDisplayLength (int seconds);

    /** The right-click menu and what a choice does (Freeze toggles, a length resizes). */
    juce::PopupMenu createMenu() const;
    void performMenuItem (int itemId);

    void addConnection (Connection* c);
    void removeConnection (Connection* c);

    /** The cursor's text ("" without a cursor): the value at the cursor's height. */
    juce::String getCursorText() const;
    juce::Point<int> getCursorPosition() const noexcept { return cursorPosition; }
    bool isCursorLocked() const noexcept { return cursorLocked; }

    const juce::Path& getPath() const noexcept { return path; }

    void refresh() override;
    void paint (juce::Graphics& g) override;
    void resized() override { refresh(); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    RingBufferComponentBase::LookAndFeelMethods* getAnalyserMethods();
    bool isBipolarMode() const noexcept { return mode == 1 || mode == 2; }

    SimpleRingBuffer::Ptr ownBuffer;
    juce::Font font { 14.0f };
    std::function<juce::String (float)> valueToText;
    std::function<juce::String()> sourceName;
    int mode = 0;
    bool running = true;
    bool cursorLocked = false;
    juce::Point<int> cursorPosition;
    juce::Path path;
    juce::Array<juce::WeakReference<Connection>> connections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Plotter)
};

} // namespace quor
