#pragma once

#include "node_network/editors/DataEditors.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "tools/complex_data/ComponentWithDefinedSize.h"
#include "tools/complex_data/RingBufferComponentBase.h"

#include <vector>

/** The displays of the analyser nodes ("analyse.fft", "analyse.oscilloscope",
    "analyse.goniometer") and the data editors that show them in the node boxes.

    Each display is a fixed-size component over one ring buffer: it draws what the
    buffer's property object (the node's analyser type) builds from the read buffer, and
    repaints when the buffer posts an event (through the pooled updater); it has no timer
    of its own. Drawing goes through the look-and-feel methods of RingBufferComponentBase,
    so the node graph's data look-and-feel (or a scripted one) decides the colours.

    Thread contract: the message thread only; the waveform and the dots are skipped while
    a writer holds the ring buffer's data lock (RingBufferComponentBase). */
namespace nodeflow::analyse::ui
{

/** The colours of the waveform and goniometer displays without a look-and-feel of their
    own: 12 background 0xFF333333, 13 fill 0xB2FFFFFF, 14 line white; any other id
    transparent black. */
juce::Colour getDefaultAnalyserColour (int colourId);

/** The spectrum: a 1-pixel 0xFF717171 outline, then background, the grid lines at 100 Hz,
    1 kHz and 10 kHz and the property object's spectrum path. 512 x 256. */
class simple_fft_display : public quor::FFTDisplayBase,
                           public juce::Component,
                           public quor::ComponentWithDefinedSize
{
public:
    static constexpr int fixedWidth = 512, fixedHeight = 256;
    static constexpr juce::uint32 outlineColour = 0xFF717171;

    simple_fft_display() { setSize (fixedWidth, fixedHeight); }

    /** The ring buffer's sample rate; 44100 without a ring buffer (or before it has one). */
    double getDisplaySampleRate() const;

    juce::Rectangle<int> getFixedBounds() const override { return { fixedWidth, fixedHeight }; }
    void paint (juce::Graphics& g) override;
};

/** The waveform: background, three horizontal grid lines and the property object's
    waveform of each channel (values -1 .. 1). 512 x 200. */
class simple_osc_display : public quor::OscilloscopeBase,
                           public juce::Component,
                           public quor::ComponentWithDefinedSize
{
public:
    static constexpr int fixedWidth = 512, fixedHeight = 200;

    simple_osc_display() { setSize (fixedWidth, fixedHeight); }

    juce::Colour getColourForAnalyserBase (int colourId) override { return getDefaultAnalyserColour (colourId); }
    juce::Rectangle<int> getFixedBounds() const override { return { fixedWidth, fixedHeight }; }
    void paint (juce::Graphics& g) override { drawOscilloscope (g); }
};

/** The stereo correlation: background, the diagonals of the centred square and the last
    six shapes of 128 dots, older ones fainter. 256 x 256. The colours are the special
    look-and-feel's where it specifies the id, else the defaults. */
class simple_gon_display : public quor::GoniometerBase,
                           public juce::Component,
                           public quor::ComponentWithDefinedSize
{
public:
    static constexpr int fixedWidth = 256, fixedHeight = 256;

    simple_gon_display() { setSize (fixedWidth, fixedHeight); }

    juce::Colour getColourForAnalyserBase (int colourId) override;
    juce::Rectangle<int> getFixedBounds() const override { return { fixedWidth, fixedHeight }; }
    void paint (juce::Graphics& g) override { paintGoniometer (g); }
};

/** The data editors of the three nodes: the display-buffer slot's editor (source button,
    slot menu, "#n" overlay) around the node's own display. */
using fft_editor = data::ui::pimpl::editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, simple_fft_display, false>;
using osc_editor = data::ui::pimpl::editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, simple_osc_display, false>;
using gon_editor = data::ui::pimpl::editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, simple_gon_display, false>;

struct AnalyserEditorEntry
{
    const char* factoryPath;
    NodeEditorRegistry::ExtraEditorCreator creator;
};

/** The three paths and their editors. */
const std::vector<AnalyserEditorEntry>& getAnalyserEditorTable();

/** Enters the analyser editors in the node editor table (after the generic display-buffer
    editors, which they replace for these paths), and the displays as the analyser types'
    display components (Helpers::DisplayComponents). */
void registerAnalyserEditors();

} // namespace nodeflow::analyse::ui
