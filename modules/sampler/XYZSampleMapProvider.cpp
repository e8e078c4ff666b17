/*
 * Turns a reference to a sample map or an SFZ file into the items of a multi-sample set. Both
 * parse methods end in the same builder: one takes its tree from the sample map pool, the other
 * from the SFZ importer. The builder chooses between single files and a monolith, loads the audio
 * of each entry and applies the entry's properties. Cached audio is shared between entries and
 * must not be written to, so an entry that changes its sound gets a copy, within a limit for the
 * whole set. Errors leave as thrown strings.
 */
#include "modules/sampler/XYZSampleMapProvider.h"
#include "tools/text/ParserTextCheck.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/SampleManager.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "modules/sampler/SfzImporter.h"

#include <cmath>
#include <exception>
#include <limits>

namespace quor
{

namespace
{
using SampleReference = MultiChannelAudioBuffer::SampleReference;

/** An entry's reference that plays the cached audio with its own loop range: refers to the
    cached samples (no copy) and keeps them alive. */
struct LoopedReference : public SampleReference
{
    // The reference passed in must not be null, as the base class is built from its name. The
    // buffer points at the cached channels, so a write through it would change the sound of other
    // entries.
    explicit LoopedReference (SampleReference::Ptr s) : SampleReference (true, s->reference), source (s)
    {
        sampleRate = source->sampleRate;
        buffer.setDataToReferTo (source->buffer.getArrayOfWritePointers(), source->buffer.getNumChannels(), source->buffer.getNumSamples());
    }

    SampleReference::Ptr source;
};

/** The map's whole numbers as the sampler reads them: "1.5e3" is 1500, and a key past the ints
    is held to the notes, where a plain conversion read the first and wrapped the second. */
int readInt (const juce::ValueTree& v, const char* id)
{
    // An absent property is passed on as 0.
    const juce::Identifier name (id);
    return ModulatorSamplerSound::readIntProperty (name, v.getProperty (name, 0));
}

// Linear factors for the left and right side. The exact comparison with 1 works for an entry
// without gain properties, because its fields are then never touched.
struct Gains
{
    float left = 1.0f, right = 1.0f;

    bool isUnity() const noexcept { return left == 1.0f && right == 1.0f; }
};

// Combines the three properties by multiplication. A value of zero or one that is not finite is
// skipped, so it can neither silence the sample nor spread NaN into the copy.
Gains getGains (const juce::ValueTree& sample)
{
    Gains g;

    if (const auto peak = (float) parser_text::toDouble (sample.getProperty ("NormalizedPeak", 0.0)); peak != 0.0f && std::isfinite (peak))
        g.left = g.right = ModulatorSamplerSound::limitNormalizedGain (peak);

    if (const auto volume = parser_text::toDouble (sample.getProperty ("Volume", 0.0)); volume != 0.0 && std::isfinite (volume))
    {
        const auto gain = ModulatorSamplerSound::gainForVolume (volume);
        g.left *= gain;
        g.right *= gain;
    }

    if (const auto pan = parser_text::toDouble (sample.getProperty ("Pan", 0.0)); pan != 0.0 && std::isfinite (pan))
    {
        // Equal-power pan, scaled by the root of 2 so that the centre is exactly 1 on both sides.
        // Pan 50 gives p = 0.5 and an angle of 67.5 degrees, so left is about 0.54 and right about
        // 1.31. Pan 100 gives 0 and about 1.41.
        const auto p = juce::jlimit (-1.0, 1.0, pan / 100.0);
        const auto angle = (p + 1.0) * juce::MathConstants<double>::pi / 4.0;
        g.left *= (float) (std::cos (angle) * std::sqrt (2.0));
        g.right *= (float) (std::sin (angle) * std::sqrt (2.0));
    }

    return g;
}
} // namespace

//==============================================================================
XYZSampleMapProvider::XYZSampleMapProvider (MainController* mc)
    : XYZProviderBase (mc->getXYZPool()), ControlledObject (mc)
{
}

XYZSampleMapProvider::~XYZSampleMapProvider()
{
    // Data providers hold a weak reference to this object; clearing the master makes them read
    // null from here on.
    masterReference.clear();
}

juce::String XYZSampleMapProvider::getRest (const juce::String& reference) const
{
    // A reference without the prefix gives an empty string, which the parse methods answer with
    // false.
    const auto prefix = getWildcard();
    return reference.contains (prefix) ? reference.fromFirstOccurrenceOf (prefix, false, false) : juce::String();
}

// Returns false when there is no map to read. Problems found while building the set are thrown
// instead.
bool XYZSampleMapProvider::parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    auto* mc = getMainController();
    auto* pools = mc->getResourcePools();
    const auto rest = getRest (reference);

    if (pools == nullptr || rest.isEmpty())
        return false;

    const PoolReference ref (mc->getResourcePoolHost(), rest, FileHandlerBase::SampleMaps);

    // The hold ends with this scope, so the pool drops the tree when nothing else uses it.
    auto entry = pools->getSampleMapPool().loadFromReference (ref, LoadWeak);
    auto* tree = entry.getData();

    if (tree == nullptr || ! tree->isValid())
        return false;

    // The tree belongs to the pool entry, so the set is built while that entry is still in scope.
    buildSampleSet (*tree, items);
    return true;
}

void XYZSampleMapProvider::buildSampleSet (const juce::ValueTree& map, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    juce::ReferenceCountedObjectPtr<MonolithDataProvider> monolith;

    // SaveMode 2 means the samples lie in a monolith. Any other value, such as the 1 of an
    // imported SFZ file, means single files.
    if ((int) map.getProperty ("SaveMode", 0) == 2)
    {
        monolith = new MonolithDataProvider (*this, map);
        currentDataProvider = monolith;

        if (monolith->getOpenResult().failed())
            throw "Monolith " + VorcMonolithInfo::getMonolithId (map) + ": " + monolith->getOpenResult().getErrorMessage();
    }
    else
    {
        currentDataProvider = new FileBasedDataProvider (*this);
    }

    // Afterwards (thrown or not) the cache keeps only audio that some entry plays as read: a
    // file every entry changed would otherwise stay in memory twice.
    struct ReleaseUnshared
    {
        ~ReleaseUnshared()
        {
            const juce::ScopedLock sl (pool.cacheLock);

            // A count of 1 means that only the cache holds the audio. Looped entries hold their
            // source, so that stays. Walking backwards keeps the remaining indices valid after a
            // removal.
            for (int i = pool.cache.size(); --i >= 0;)
                if (pool.cache.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                    pool.cache.remove (i);
        }

        MultiChannelAudioBuffer::XYZPool& pool;
    } releaseUnshared { *pool };

    // A monolith is one file: a section that fails its checks leaves none of its samples.
    struct ClearOnFailure
    {
        // Declared after releaseUnshared and so destroyed before it: the items let go of their
        // audio first, and the cache can then drop it in the same unwinding.
        ~ClearOnFailure()
        {
            if (active && std::uncaught_exceptions() > 0)
                items.clearQuick();
        }

        bool active;
        juce::Array<MultiChannelAudioBuffer::XYZItem>& items;
    } clearOnFailure { monolith != nullptr, items };

    // One allowance for the whole set; each copy made below reduces it.
    auto copiesLeft = maxCopiedSamplesPerSet;

    for (const auto& sample : map)
    {
        if (! sample.hasType ("sample"))
            continue;

        MultiChannelAudioBuffer::XYZItem item;
        auto name = sample["FileName"].toString();

        // An entry with children keeps its file names there; the first child's file is the one
        // used.
        if (name.isEmpty() && sample.getNumChildren() > 0)
            name = sample.getChild (0)["FileName"].toString();

        if (monolith != nullptr)
        {
            // A name the monolith does not hold is loaded as it is, which gives its error.
            if (const auto key = monolith->getReference (name); key.isNotEmpty())
                name = key;
        }

        // The item is added only once its audio is complete, so an entry that throws leaves no
        // half-filled item.
        item.data = applySampleProperties (sample, loadWithPool (name), item, copiesLeft);
        items.add (item);
    }
}

// Fills the item's key, velocity, group and root values and returns the audio to play, in one of
// three forms: the shared reference itself, a looped view of it, or a copy of its own with gain,
// trim and crossfade applied.
MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::applySampleProperties (const juce::ValueTree& sample,
                                                                                            SampleReference::Ptr shared,
                                                                                            MultiChannelAudioBuffer::XYZItem& item,
                                                                                            juce::int64& copiesLeft)
{
    // Keys and velocities are held to 0 to 127, so the range past the last one never overflows.
    const int loKey = readInt (sample, "LoKey"), loVel = readInt (sample, "LoVel");
    // The map's upper bounds are inclusive, the ranges are half-open: LoKey 60 with HiKey 64
    // becomes 60 to 65. An upper bound below the lower one gives an empty range.
    item.keyRange = { loKey, juce::jmax (loKey, readInt (sample, "HiKey") + 1) };
    item.veloRange = { loVel, juce::jmax (loVel, readInt (sample, "HiVel") + 1) };
    item.rrGroup = readInt (sample, "RRGroup");
    // 100 units of Pitch are one key: Root 60 with Pitch 50 gives 59.5, and a lower root makes
    // every key sound higher.
    item.root = readInt (sample, "Root") - readInt (sample, "Pitch") / 100.0;

    const auto& source = shared->buffer;
    const int length = source.getNumSamples();
    const auto gains = getGains (sample);

    // The start is limited first because it is the lower limit for the end. In a file of 1000
    // samples, 200 to 5000 becomes 200 to 1000.
    int start = juce::jlimit (0, length, readInt (sample, "SampleStart"));
    int end = juce::jlimit (start, length, juce::jmax (readInt (sample, "SampleEnd"), start));

    if (start == end)
        start = 0, end = length; // no range given: the whole file

    const bool trims = start != 0 || end != length;
    // Loop points count from the start of the file here and are held inside the trimmed range. A
    // loop that shrinks to nothing is switched off.
    const int loopStart = juce::jlimit (start, end, readInt (sample, "LoopStart"));
    const int loopEnd = juce::jlimit (loopStart, end, juce::jmax (readInt (sample, "LoopStart"), readInt (sample, "LoopEnd")));
    const bool loops = (bool) sample.getProperty ("LoopEnabled", false) && loopEnd > loopStart;

    // The crossfade takes what lies in front of the loop and what the loop holds, no more.
    const int crossfade = loops ? juce::jmin (readInt (sample, "LoopXFade"), loopStart - start, loopEnd - loopStart) : 0;

    // A negative LoopXFade counts as no crossfade.
    if (gains.isUnity() && ! trims && crossfade <= 0)
    {
        if (! loops)
            return shared;

        // The loop range is set on a view, as setting it on the shared reference would change
        // every entry that plays the same file.
        SampleReference::Ptr looped (new LoopedReference (shared));
        looped->loopRange = { loopStart, loopEnd };
        return looped;
    }

    // A mono file keeps its one channel unless the pan gives its sides different gains.
    const int numChannels = source.getNumChannels() == 1 && gains.left != gains.right ? 2 : source.getNumChannels();
    // Computed in 64 bits, since channels times length can pass the int range.
    const auto copied = (juce::int64) numChannels * (end - start);

    // Checked before the buffer is allocated, so a set that is too large fails without taking the
    // memory.
    if (copied > copiesLeft)
        throw shared->reference + ": the sample set's copies would pass " + juce::String (maxCopiedSamplesPerSet) + " samples";

    copiesLeft -= copied;
    SampleReference::Ptr own (new SampleReference (true, shared->reference));
    own->sampleRate = shared->sampleRate;
    own->buffer.setSize (numChannels, end - start);

    // The source channel is capped at its last one, so a mono file fills both sides of a panned
    // copy.
    for (int c = 0; c < numChannels; ++c)
        own->buffer.copyFrom (c, 0, source, juce::jmin (c, source.getNumChannels() - 1), start, end - start);

    // Channels past the second keep their level. A copy with one channel uses the left gain, which
    // equals the right one there.
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        own->buffer.applyGain (c, 0, end - start, c == 0 ? gains.left : gains.right);

    if (loops)
    {
        // The copy begins at the trimmed start, so the loop moves with it: start 200 and loop 500
        // to 900 give 300 to 700.
        own->loopRange = { loopStart - start, loopEnd - start };

        if (crossfade > 0)
        {
            // Linear ramps, gain i / crossfade at sample i: the samples in front of the loop
            // fade in over the last ones of the loop, which fade out.
            const int before = own->loopRange.getStart() - crossfade;
            // For a loop from 300 to 700 and a crossfade of 100, before is 200 and tail is 600.
            // Sample 650 becomes half itself and half sample 250; sample 699 is almost entirely
            // sample 299, so the jump back to 300 carries on smoothly. The limits on the crossfade
            // keep before at 0 or above and the two stretches apart, so the loop never reads a
            // sample it has already changed.
            const int tail = own->loopRange.getEnd() - crossfade;

            for (int c = 0; c < numChannels; ++c)
            {
                auto* d = own->buffer.getWritePointer (c);

                for (int i = 0; i < crossfade; ++i)
                {
                    const auto ramp = (float) ((double) i / (double) crossfade);
                    d[tail + i] = d[tail + i] * (1.0f - ramp) + d[before + i] * ramp;
                }
            }
        }
    }

    return own;
}

//==============================================================================
XYZSampleMapProvider::FileBasedDataProvider::FileBasedDataProvider (XYZSampleMapProvider& owner) : parent (&owner)
{
    // Without registered formats the manager finds no reader for any file.
    formatManager.registerBasicFormats();
}

juce::File XYZSampleMapProvider::FileBasedDataProvider::parseFileReference (const juce::String& reference)
{
    // The owner may be gone by now; a null host is passed on in that case.
    auto* p = parent.get();
    return PoolReference (p != nullptr ? p->getMainController()->getResourcePoolHost() : nullptr, reference, FileHandlerBase::Samples).getFile();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::FileBasedDataProvider::loadFile (const juce::String& reference)
{
    return loadAbsoluteFile (parseFileReference (reference), reference);
}

//==============================================================================
XYZSampleMapProvider::MonolithDataProvider::MonolithDataProvider (XYZSampleMapProvider& owner, const juce::ValueTree& map)
    : parent (&owner), sampleMap (map)
{
    monolith = owner.getMainController()->getSampleManager().getModulatorSamplerSoundPool().findOrLoadMonolith (map, openResult);

    // A missing monolith without an error becomes a failure, so buildSampleSet needs to check only
    // the open result.
    if (openResult.wasOk() && monolith == nullptr)
        openResult = juce::Result::fail ("Can't find monolith");
}

// Accepts both a plain file name and the long form made by getReference, and returns -1 for
// neither. Plain names are tried first. The second pass searches again for each sample, so its
// time grows with the square of their number.
int XYZSampleMapProvider::MonolithDataProvider::indexOf (const juce::String& reference) const
{
    if (monolith == nullptr)
        return -1;

    for (int i = 0; i < monolith->getNumSamples(); ++i)
        if (monolith->getFileName (i, 0) == reference)
            return i;

    for (int i = 0; i < monolith->getNumSamples(); ++i)
        if (getReference (monolith->getFileName (i, 0)) == reference)
            return i;

    return -1;
}

juce::String XYZSampleMapProvider::MonolithDataProvider::getReference (const juce::String& name) const
{
    if (monolith == nullptr)
        return {};

    for (int i = 0; i < monolith->getNumSamples(); ++i)
    {
        if (monolith->getFileName (i, 0) != name)
            continue;

        const auto* info = monolith->getSampleInfo (i);
        // For example "{MONOLITH::piano}0:4096:48000:c4.wav" for split 0, offset 4096 and length
        // 48000. The position is part of the text, so the same name at another place gives a
        // different reference. Where a name occurs twice, the first sample counts.
        return "{MONOLITH::" + VorcMonolithInfo::getFileNameStem (monolith->getId()) + "}" + juce::String (info->splitIndex) + ":"
               + juce::String (info->offset) + ":" + juce::String (info->length) + ":" + name;
    }

    return {};
}

juce::File XYZSampleMapProvider::MonolithDataProvider::parseFileReference (const juce::String& reference)
{
    const auto index = indexOf (reference);
    return index >= 0 ? monolith->getFileFor (index, 0) : juce::File();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::MonolithDataProvider::loadFile (const juce::String& reference)
{
    const auto index = indexOf (reference);
    auto reader = index >= 0 ? monolith->createMonolithReader (index, 0) : nullptr;

    // The section's length was checked against its file when the monolith was opened.
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return new SampleReference (false, reference);

    const auto name = monolith->getFileName (index, 0);
    const auto length = (int) reader->lengthInSamples;
    SampleReference::Ptr result (new SampleReference (true, reference));
    result->buffer.setSize ((int) reader->numChannels, length);

    const auto rate = monolith->getSampleInfo (index)->sampleRate;
    // The rate stored in the monolith's sample info wins; the reader's own rate serves only when
    // that is not positive.
    result->sampleRate = rate > 0.0 ? rate : reader->sampleRate;

    // Read in pieces, each checked: a damaged block reads as silence, and such audio is
    // refused, not played.
    auto* section = dynamic_cast<VorcMonolithInfo::SectionReader*> (reader.get());
    constexpr int piece = 65536;

    // A length of 150000 is read as 65536, 65536 and 18928 samples.
    for (int start = 0; start < length; start += piece)
    {
        reader->read (&result->buffer, start, juce::jmin (piece, length - start), start, true, true);

        if (section != nullptr && section->didLastReadFail())
        {
            // The first damaged piece ends the reading. The reference is still returned, with the
            // failure in its result.
            result->r = juce::Result::fail (name + ": " + VorcMonolithInfo::getCorruptText());
            break;
        }
    }

    return result;
}

//==============================================================================
XYZSFZProvider::XYZSFZProvider (MainController* mc) : XYZSampleMapProvider (mc) {}

XYZSFZProvider::~XYZSFZProvider() = default;

bool XYZSFZProvider::parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    const auto path = getRest (reference);

    // Only absolute paths are accepted, as there is no folder here to resolve a relative one
    // against.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    sfzLoader = new SFZFileLoader (file);

    juce::ValueTree map;

    try
    {
        map = SfzImporter (file).importSfzFile();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        throw file.getFileName() + ": " + e.getErrorMessage();
    }

    buildSampleSet (map, items);
    return true;
}

XYZSFZProvider::SFZFileLoader::SFZFileLoader (const juce::File& f) : sfzFile (f)
{
    formatManager.registerBasicFormats();
}

juce::File XYZSFZProvider::SFZFileLoader::parseFileReference (const juce::String& reference)
{
    return juce::File::isAbsolutePath (reference) ? juce::File (reference) : juce::File();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSFZProvider::SFZFileLoader::loadFile (const juce::String& reference)
{
    const auto name = reference.replaceCharacter ('\\', '/');
    // A relative name is resolved against the folder of the SFZ file, while the reference is
    // passed on as it was written.
    const auto file = juce::File::isAbsolutePath (name) ? juce::File (name) : sfzFile.getParentDirectory().getChildFile (name);
    return loadAbsoluteFile (file, reference);
}

//==============================================================================
void registerMultiSampleProviders (MultiChannelAudioBuffer& slot, MainController* mc)
{
    // Without a controller the slot is left as it is, with neither provider registered.
    if (mc == nullptr)
        return;

    // The factories keep the bare pointer, so the controller must outlive every call the slot
    // makes to them.
    slot.registerXYZProvider (XYZSampleMapProvider::providerId, [mc] { return new XYZSampleMapProvider (mc); });
    slot.registerXYZProvider (XYZSFZProvider::providerId, [mc] { return new XYZSFZProvider (mc); });
}

} // namespace quor
