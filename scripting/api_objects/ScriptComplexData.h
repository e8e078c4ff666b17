#pragma once

#include "nodeflow/data/ExternalData.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/complex_data/ComplexDataUIBase.h"

#include <memory>

namespace quor
{
class Processor;
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
}

namespace quor::ScriptingObjects
{

/** The common base of the script objects that refer to one complex data object (a table,
    slider pack or audio file) of a data holder (a module) by type and index.

    The object refers to the data and to its holder weakly: the data may be replaced or
    deleted at any time, and every method then finds no data (getters give their empty
    results, setters do nothing). It listens to the data's events and hands them to the
    script: display-index events to the display callback, all others to the content
    callback, each queued as a low-priority job of the script thread.

    Threads: methods run on the thread of the calling script. Events arrive on the thread
    that changed the data or on the message thread; the callback holders are exchanged under
    a spin lock, so an event never meets a holder half replaced.
*/
class ScriptComplexDataReferenceBase : public ConstScriptingObject,
                                       public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = sigex::ExternalData::DataType;

    /** Without a holder the script processor itself is the holder when it is one. */
    ScriptComplexDataReferenceBase (ProcessorWithScriptingContent* owner, int index, DataType type, Processor* holderModule);
    ~ScriptComplexDataReferenceBase() override;

    bool targetWasDeleted() const override { return complexObject.get() == nullptr; }
    bool targetExists() const override { return complexObject.get() != nullptr; }

    ComplexDataUIBase* getDataObject() const { return complexObject.get(); }

    /** The module that holds the data (null once it is gone, or without one). */
    Processor* getHolderModule() const { return dataHolder.get(); }
    DataType getDataType() const noexcept { return dataType; }
    int getDataIndex() const noexcept { return dataIndex; }

    double getCurrentlyDisplayedIndex() const;
    void setDisplayCallback (juce::var displayFunction);
    void setContentCallback (juce::var contentFunction);

    /** Makes this object's data slot share the other object's data ("Not a data object",
        "Type mismatch" otherwise; nothing changes). */
    void linkTo (juce::var other);

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

protected:
    /** The four methods every data object offers, registered after the type's own. */
    void addCommonMethods();

    sigex::ExternalDataHolder* getHolder() const;

private:
    void attachTo (ComplexDataUIBase* data);
    std::shared_ptr<WeakCallbackHolder> makeHolder (const juce::var& f);
    std::shared_ptr<WeakCallbackHolder> getCallback (bool display) const;

    juce::WeakReference<ComplexDataUIBase> complexObject;
    juce::SpinLock callbackLock;
    std::shared_ptr<WeakCallbackHolder> displayCallback, contentCallback;
    const DataType dataType;
    juce::WeakReference<Processor> dataHolder;
    const int dataIndex;
};

/** "Table": one table of a holder: point editing, its 512-value lookup and its points as
    an array. A point list of fewer than two points is refused. */
class ScriptTableData : public ScriptComplexDataReferenceBase
{
public:
    ScriptTableData (ProcessorWithScriptingContent* owner, int index, Processor* holderModule = nullptr);

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Table"); return id; }

    void reset();
    void addTablePoint (float x, float y);
    void setTablePoint (int pointIndex, float x, float y, float curve);
    float getTableValueNormalised (double normalisedInput);
    void setTablePointsFromArray (juce::var pointList);
    juce::var getTablePointsAsArray();

private:
    Table* getTable() const;
};

/** "SliderPackData": one slider pack of a holder; p[i] reads and writes slider i. */
class ScriptSliderPackData : public ScriptComplexDataReferenceBase,
                             public AssignableObject
{
public:
    ScriptSliderPackData (ProcessorWithScriptingContent* owner, int index, Processor* holderModule = nullptr);

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("SliderPackData"); return id; }

    void setValue (int sliderIndex, float value);
    void setValueWithUndo (int sliderIndex, float value);
    void setNumSliders (int numSliders);
    double getValue (int index) const;
    int getNumSliders() const;
    void setRange (double minValue, double maxValue, double stepSize);
    void setUsePreallocatedLength (int length);
    void setAllValues (juce::var value);
    void setAllValuesWithUndo (juce::var value);
    juce::var getDataAsBuffer();
    void setAssignIsUndoable (bool shouldBeUndoable);
    juce::String toBase64();
    void fromBase64 (juce::String b64);

    // AssignableObject
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;

private:
    SliderPackData* getPack() const;

    /** value as floats: a Buffer's samples, an array's elements, else the value once per
        slider (at most SliderPackData::maxSliders). */
    juce::Array<float> collectValues (const juce::var& value) const;

    bool assignIsUndoable = false;
};

/** "AudioFile": one audio file of a holder: loading by reference, the playback range, and
    the current content as Buffers that share its samples (a later load leaves them showing
    the old samples, never freed memory). */
class ScriptAudioFile : public ScriptComplexDataReferenceBase
{
public:
    ScriptAudioFile (ProcessorWithScriptingContent* owner, int index, Processor* holderModule = nullptr);

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("AudioFile"); return id; }

    void loadFile (juce::String filePath);
    juce::String getCurrentlyLoadedFile() const;
    void setRange (int min, int max);
    juce::var getContent();
    void update();
    int getNumSamples() const;
    double getSampleRate() const;

private:
    MultiChannelAudioBuffer* getBuffer() const;
};

} // namespace quor::ScriptingObjects
