#pragma once

#include "core/main_controller/ControlledObject.h"
#include "streaming/monolith/VorcMonolithInfo.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor
{

/** The multi-sample provider "SampleMap" of audio-file slots: "{XYZ::SampleMap}" + a pool
    reference to a sample map fills the slot with one entry per "sample" child of the map
    (key and velocity ranges, root note, round-robin group and the sample's audio with its
    properties baked in: gain, pan, sample range, loop range and loop crossfade).

    Audio is shared through the engine's cache (MainController::getXYZPool): the cache keeps
    each file's audio as read, and an entry whose properties change the audio gets its own
    copy, so every gain is applied once, to its own entry. After a build the cache drops the
    audio no entry of any slot plays as read. Ranges and crossfades are clamped
    to the audio; a mono file stays mono unless a pan makes its sides differ.

    A monolith map (SaveMode 2) reads its samples' sections from the map's monolith files
    (MonolithDataProvider), so it fills the slot with the same audio as its single files.

    Editors come with the engine panels: the front end sets the function that makes them
    (setEditorFactory, at start-up on the message thread); without one createEditor gives
    none.

    Thread contract: parse runs under the slot's write lock on the thread that sets the
    slot's reference (a loading or message thread), never the audio thread. Slots of one
    engine share the cache from any of those threads: it is touched under its own lock
    (XYZPool::cacheLock), files are read outside it.
*/
class XYZSampleMapProvider : public MultiChannelAudioBuffer::XYZProviderBase,
                             public ControlledObject
{
public:
    static inline const juce::Identifier providerId { "SampleMap" };

    explicit XYZSampleMapProvider (MainController* mc);
    ~XYZSampleMapProvider() override;

    class Editor;

    /** Makes the editor of a provider for a slot (the front end's editors). */
    using EditorFactory = ComplexDataUIBase::EditorBase* (*) (XYZSampleMapProvider& provider, MultiChannelAudioBuffer* slot);
    static void setEditorFactory (EditorFactory f) noexcept { editorFactory() = f; }

    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer* slot) override
    {
        return editorFactory() != nullptr ? editorFactory() (*this, slot) : nullptr;
    }

    juce::Identifier getId() const override { return providerId; }
    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override;
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override { return currentDataProvider; }

    /** Reads "FileName" references of a map of single files as pool references of the
        Samples folder ("{PROJECT_FOLDER}", "{SAMPLE_FOLDER}", "{EXP::" or a path). */
    struct FileBasedDataProvider : public MultiChannelAudioBuffer::DataProvider
    {
        explicit FileBasedDataProvider (XYZSampleMapProvider& owner);

        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

        juce::WeakReference<XYZSampleMapProvider> parent;
    };

    /** Reads the samples of a monolith map ("SaveMode" 2) from the map's monolith: the
        opened one of the engine's sound pool, else the map's files in the project's "Samples"
        folder, opened and kept by the pool (VorcMonolithInfo). A sample's audio is its whole
        section of microphone position 1 at the rate the map stores; the sample range is
        applied by the set building, as for single files.

        Thread contract: made and used by one build, on the thread of the parse; the monolith
        may be shared with samplers, whose section readers lock their file for each read. */
    struct MonolithDataProvider : public MultiChannelAudioBuffer::DataProvider
    {
        MonolithDataProvider (XYZSampleMapProvider& owner, const juce::ValueTree& sampleMap);

        /** Takes a plain "FileName" (the first sample of that name) or a getReference text. A
            name the monolith does not hold, or a section that fails its checks, gives a
            reference that carries the error. */
        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;

        /** The monolith file holding the named sample's first position (none when unknown). */
        juce::File parseFileReference (const juce::String& reference) override;

        /** The cache's name of the named sample: its monolith, split and section joined with
            the name, so that a single file of the same name, or another map's section, is
            never taken for it. Empty for a name the monolith does not hold. */
        juce::String getReference (const juce::String& name) const;

        /** Why the monolith could not be opened (ok when it was). */
        juce::Result getOpenResult() const { return openResult; }

        juce::WeakReference<XYZSampleMapProvider> parent;
        juce::ValueTree sampleMap;
        VorcMonolithInfo::Ptr monolith;

    private:
        int indexOf (const juce::String& reference) const;

        juce::Result openResult = juce::Result::ok();
    };

    /** The most samples (over all channels) the entries of one set hold as copies of their
        own: an entry whose gain, range or loop crossfade differs from its file holds one, and
        a map of many such entries on one long file would take memory without end. The most
        one audio file may load. */
    static constexpr juce::int64 maxCopiedSamplesPerSet = audio_file_loading::maxTotalSamples;

    /** Builds the entries from a "samplemap" tree; throws the error text of the first sample
        that can't be loaded or whose copy would pass maxCopiedSamplesPerSet (the entries
        before it stay). A monolith map whose monolith can't be opened throws
        "Monolith <id>: " and the reason before any entry. */
    void buildSampleSet (const juce::ValueTree& map, juce::Array<MultiChannelAudioBuffer::XYZItem>& items);

    /** The entry's audio for one "sample" child: the shared reference when the properties
        leave it as read, else a reference of its own. Sets the entry's key and velocity
        ranges, group and root note, the map's numbers read as the sampler reads them
        (ModulatorSamplerSound::readIntProperty). A copy takes its samples from copiesLeft;
        one that does not fit throws its text, and nothing is copied. */
    static MultiChannelAudioBuffer::SampleReference::Ptr applySampleProperties (const juce::ValueTree& sample,
                                                                                 MultiChannelAudioBuffer::SampleReference::Ptr shared,
                                                                                 MultiChannelAudioBuffer::XYZItem& item,
                                                                                 juce::int64& copiesLeft);

protected:
    static EditorFactory& editorFactory() noexcept
    {
        static EditorFactory f = nullptr;
        return f;
    }

    /** The text behind the first occurrence of the prefix, or empty. */
    juce::String getRest (const juce::String& reference) const;

    MultiChannelAudioBuffer::DataProvider::Ptr currentDataProvider;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSampleMapProvider)
};

/** The multi-sample provider "SFZ": "{XYZ::SFZ}" + the absolute path of an SFZ file fills
    the slot from the file's regions (see SfzImporter), with sample files resolved next to
    the SFZ file. A relative path gives false; an import error is thrown as its text with the
    line number. Thread contract as the sample-map provider's. */
class XYZSFZProvider : public XYZSampleMapProvider
{
public:
    static inline const juce::Identifier providerId { "SFZ" };

    class Editor;

    explicit XYZSFZProvider (MainController* mc);
    ~XYZSFZProvider() override;

    juce::Identifier getId() const override { return providerId; }
    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override;
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override { return sfzLoader; }

    /** Loads names relative to the SFZ file's folder; an absolute name stands for itself. */
    struct SFZFileLoader : public MultiChannelAudioBuffer::DataProvider
    {
        explicit SFZFileLoader (const juce::File& sfzFile);

        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;
        juce::File parseFileReference (const juce::String& reference) override;

        juce::File sfzFile;
    };

private:
    juce::ReferenceCountedObjectPtr<SFZFileLoader> sfzLoader;
};

/** Registers "SampleMap" and then "SFZ" with the slot, each creating a provider for the
    controller. The hard-coded effects call it for every audio-file slot they create. */
void registerMultiSampleProviders (MultiChannelAudioBuffer& slot, MainController* mc);

} // namespace quor
