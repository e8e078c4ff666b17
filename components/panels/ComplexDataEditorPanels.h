#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"

namespace quor
{

/** A processor-connected panel that shows the editor of one of the connected processor's
    complex-data objects of one type (fixed at construction, sigex::ExternalData::DataType
    numbers: 0 tables, 1 slider packs, 2 audio files, 4 display buffers ...).

    The processor selector offers every processor under the main synth chain that holds at
    least one object of the type, in tree order; the index selector names them by the type
    and a count from 1 ("Table1", "Table2" ...), so entry k stands for index k. An index at or
    beyond the processor's count, or a processor without external data, shows nothing.
    Message thread only. */
class ComplexDataEditorPanel : public PanelWithProcessorConnection
{
public:
    ComplexDataEditorPanel (FloatingTile* parent, int dataType);

    /** The name of a data type in index lists: "Table", "SliderPack", "AudioFile", "Filter",
        "DisplayBuffer", "" (5), "ConstantLookup"; empty outside them. */
    static juce::String getDataTypeName (int dataType);

    int getDataType() const noexcept { return dataType; }

    bool usesIndex() const override { return true; }
    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& ids) override;
    void listIndexes (juce::StringArray& indexList) override;

private:
    const int dataType;
};

/** "TableEditor": the table editor of one of a processor's tables. */
class TableEditorPanel : public ComplexDataEditorPanel
{
public:
    explicit TableEditorPanel (FloatingTile* parent) : ComplexDataEditorPanel (parent, 0) {}

    static juce::Identifier getPanelId() { return "TableEditor"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};

/** "SliderPackEditor": the slider pack of one of a processor's slider-pack objects. */
class SliderPackPanel : public ComplexDataEditorPanel
{
public:
    explicit SliderPackPanel (FloatingTile* parent) : ComplexDataEditorPanel (parent, 1) {}

    static juce::Identifier getPanelId() { return "SliderPackEditor"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
};

/** "Plotter": a plotter fed by the connected time-variant modulator. The processor selector
    offers every TimeModulation under the main synth chain; the content is a new plotter on
    the controller's UI updater, handed to the processor when it is a Modulation (with the
    panel's colours: bgColour behind, itemColour1 and itemColour2 as the fills, itemColour3
    and textColour, and the panel's font), otherwise shown unconnected in its own colours.
    Message thread only. */
class PlotterPanel : public PanelWithProcessorConnection
{
public:
    explicit PlotterPanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "Plotter"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::Identifier getProcessorTypeId() const override { return "LFO"; }

    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& ids) override;
};

} // namespace quor
