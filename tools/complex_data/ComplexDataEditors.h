#pragma once

#include "tools/complex_data/ComplexDataUIBase.h"

namespace quor
{

class Table;
class SliderPackData;
class FilterDataObject;

/** A component that wants a fixed size wherever it is embedded (node data editors take
    its bounds instead of their default size). */
struct ComponentWithDefinedSize
{
    virtual ~ComponentWithDefinedSize() = default;

    /** The bounds the component wants; only the width and height are used. */
    virtual juce::Rectangle<int> getFixedBounds() const = 0;
};

/** The part every editor component of complex data shares: a component connected to one
    data object, which it holds weakly (the object may go first). Connecting repaints.

    These are the least editors the node data editors embed: they keep the data they show
    and the look-and-feel they are given, and draw nothing yet (the drawing and the mouse
    editing belong to the complex-data editors of their own).

    Thread contract: the message thread only. */
class ComplexDataEditorComponent : public juce::Component,
                                   public ComplexDataUIBase::EditorBase
{
public:
    ComplexDataEditorComponent() = default;

    /** Lets go of the look-and-feel before an owned one is deleted with the base. */
    ~ComplexDataEditorComponent() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    ComplexDataUIBase* getComplexData() const noexcept { return data.get(); }

private:
    juce::WeakReference<ComplexDataUIBase> data;
};

/** The editor of a table (quor::Table): undo manager and table may both be null. */
class TableEditor : public ComplexDataEditorComponent
{
public:
    TableEditor (juce::UndoManager* undoManager, Table* table);

    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

private:
    juce::UndoManager* undoManager;
};

/** The editor of a slider pack (quor::SliderPackData), which may be null. */
class SliderPack : public ComplexDataEditorComponent
{
public:
    explicit SliderPack (SliderPackData* data);
};

/** The editor of an audio file or multi-sample set (quor::MultiChannelAudioBuffer): made
    without data, connected afterwards. */
class XYZMultiChannelAudioBufferEditor : public ComplexDataEditorComponent,
                                         public juce::Button::Listener
{
public:
    XYZMultiChannelAudioBufferEditor() = default;

    void buttonClicked (juce::Button*) override {}
};

/** The curve display of filter data (quor::FilterDataObject) for a number of bands. */
class FilterGraph : public ComplexDataEditorComponent
{
public:
    explicit FilterGraph (int numFilters);

    int getNumFilterBands() const noexcept { return numFilterBands; }

private:
    int numFilterBands;
};

} // namespace quor
