#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/ScriptModuleReferenceBase.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
class Table;
class MultiChannelAudioBuffer;
}

namespace quor::ScriptingObjects
{

/** "TableProcessor": a script's reference to a module with lookup tables: point editing,
    reset, the tables' text form, and "Table" objects.

    The module is held weakly; a missing module or a table index the module does not have
    is reported ("No table") and changes nothing ("" from exportAsBase64).

    Threads: the thread of the calling script; the tables guard their points themselves.
*/
class ScriptingTableProcessor : public ConstScriptingObject
{
public:
    ScriptingTableProcessor (ProcessorWithScriptingContent* owner, Processor* tableModule);
    ~ScriptingTableProcessor() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("TableProcessor"); return id; }
    juce::String getDebugName() const override;
    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    Processor* getModule() const { return module.get(); }

    void addTablePoint (int tableIndex, float x, float y);
    void reset (int tableIndex);
    void setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve);
    juce::String exportAsBase64 (int tableIndex);
    void restoreFromBase64 (int tableIndex, juce::String state);
    juce::var getTable (int tableIndex);

private:
    Table* findTable (int tableIndex);

    juce::WeakReference<Processor> module;
};

/** "SliderPackProcessor": a script's reference to a module with slider packs; it hands out
    "SliderPackData" objects. */
class ScriptingSliderPackProcessor : public ConstScriptingObject
{
public:
    ScriptingSliderPackProcessor (ProcessorWithScriptingContent* owner, Processor* sliderPackModule);
    ~ScriptingSliderPackProcessor() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("SliderPackProcessor"); return id; }
    juce::String getDebugName() const override;
    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    juce::var getSliderPack (int sliderPackIndex);

private:
    juce::WeakReference<Processor> module;
};

/** "AudioSampleProcessor": a script's reference to a module that plays its first audio
    file: attributes, bypass, the loaded file (setFile loads on the calling thread through
    the module's file provider; "" unloads) and the playback range, and "AudioFile" objects.

    Without a module or an audio file every method gives its fallback (0, false, -1, "" or
    no effect).

    Threads: the thread of the calling script; the audio buffer guards its data itself.
*/
class ScriptingAudioSampleProcessor : public ScriptModuleReferenceBase
{
public:
    ScriptingAudioSampleProcessor (ProcessorWithScriptingContent* owner, Processor* sampleModule);
    ~ScriptingAudioSampleProcessor() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("AudioSampleProcessor"); return id; }

    /** Notifies the attribute's listeners at once (the other references notify later). */
    void setAttribute (int parameterIndex, float newValue);
    int getSampleLength() const;
    void setSampleRange (int startSample, int endSample);
    void setFile (juce::String fileName);
    juce::var getAudioFile (int slotIndex);
    juce::String getFilename() const;
    int getSampleStart() const;

private:
    MultiChannelAudioBuffer* getBuffer() const;
};

} // namespace quor::ScriptingObjects
