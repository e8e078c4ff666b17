#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/debug/DebugableObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{
class Processor;
class ScriptableSamplerSound;
}

namespace quor::ScriptingObjects
{

/** "Sample": a script's reference to one mapped sample of a sampler (all its microphone
    positions). It reads and writes the sample's properties by index (the 23 ids of
    getPropertyIds; its constants FileName = 1 ... Reversed = 22 name them, and a subscript
    s[i] or s["Root"] reads and writes them), reads their ranges, loads the audio into
    Buffers, writes new audio into the sample's files, duplicates the sample and keeps
    custom properties of its own.

    The counted reference keeps the sample alive after its sampler dropped it. Methods that
    need a sample report "Sound does not exist" without one and return void (or undefined,
    or false).

    Threads: the thread of the calling script. get and set touch only the sample's
    property getter and setter (a read allocates nothing); duplicateSample holds the audio
    suspended and takes the sample lock; replaceAudioFile and loadIntoBufferArray read and
    write the files while the audio runs.
*/
class ScriptingSamplerSound : public ConstScriptingObject,
                              public AssignableObject
{
public:
    ScriptingSamplerSound (ProcessorWithScriptingContent* owner, Processor* samplerModule, juce::SynthesiserSound::Ptr sound);
    ~ScriptingSamplerSound() override;

    static juce::Identifier getScriptTypeName();
    juce::Identifier getObjectName() const override { return getScriptTypeName(); }

    /** "ID", "FileName", "Root", ... "SampleState", "Reversed": the property indexes. */
    static const juce::Array<juce::Identifier>& getPropertyIds();

    bool targetWasDeleted() const override { return sound == nullptr; }
    bool targetExists() const override { return sound != nullptr; }

    //==============================================================================
    void setFromJSON (juce::var object);
    juce::var get (int propertyIndex) const;
    void set (int propertyIndex, juce::var newValue);
    juce::var getRange (int propertyIndex) const;
    void deleteSample();
    juce::var duplicateSample();
    juce::var loadIntoBufferArray();

    /** Writes one Buffer per channel of every position (a stereo file takes two) into the
        positions' files: each is written whole into a sibling first, and the siblings
        replace the files only when all were written, so a failure leaves every file as
        it was. Monolith samples are refused. */
    bool replaceAudioFile (juce::var audioData);
    bool refersToSameSample (juce::var otherSample) const;
    juce::var getSampleRate() const;
    juce::var getCustomProperties();

    //==============================================================================
    juce::SynthesiserSound* getSound() const noexcept { return sound.get(); }

    /** The sample's "FileName" text; empty without a sample. */
    juce::String getFileNameText() const;

    // Subscripts: a name resolves to its index, an unknown name to -1 (reported).
    juce::var getAssignedValue (int index) const override { return get (index); }
    void assign (int index, juce::var newValue) override { set (index, newValue); }
    int getCachedIndex (const juce::var& indexExpression) const override;

    // Debugger entries: one live child per property, one more for the custom properties.
    juce::String getDebugValue() const override { return getFileNameText(); }
    juce::String getDebugDataType() const override { return "Sample"; }
    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;

private:
    ScriptableSamplerSound* getScriptable() const noexcept;

    /** The sample, or null after "Sound does not exist". */
    ScriptableSamplerSound* soundOrReport() const;

    static juce::Identifier idFor (int propertyIndex);

    juce::var customProperties;
    juce::WeakReference<Processor> sampler;
    const juce::SynthesiserSound::Ptr sound;
};

} // namespace quor::ScriptingObjects
