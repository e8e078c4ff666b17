/*
 * Keeps one sampler sound, its property tree and its streams (one per microphone position) in
 * step. setSampleProperty clips a value and writes it to the tree, while applyPropertyChange turns
 * a value into what voices use: note and velocity bits, gains, pitch factor, envelope tables.
 * Values that touch the streams take a second path, applyStreamingProperty, run on the sampler's
 * loading thread once construction is over. There a change that cannot be loaded is rolled back,
 * reported and corrected in the tree. The constructor runs the same code directly, between
 * switching the streams to deferred loading and finishing it.
 */
#include "modules/sampler/ModulatorSamplerSound.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueTreeHelpers.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/RegularFile.h"

#include "core/main_controller/MainController.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "modules/sampler/ModulatorSampler.h"
#include "modules/sampler/SampleMap.h"

#include <cmath>

namespace quor
{

// The property name in the tree is the member name turned into text, so renaming a member also
// changes which property is read from and written to saved trees.
#define QUOR_SAMPLE_ID(x) const juce::Identifier ModulatorSamplerSound::Ids::x { #x };
QUOR_SAMPLE_ID (Unused) QUOR_SAMPLE_ID (ID) QUOR_SAMPLE_ID (FileName) QUOR_SAMPLE_ID (Root) QUOR_SAMPLE_ID (HiKey)
QUOR_SAMPLE_ID (LoKey) QUOR_SAMPLE_ID (LoVel) QUOR_SAMPLE_ID (HiVel) QUOR_SAMPLE_ID (RRGroup) QUOR_SAMPLE_ID (Volume)
QUOR_SAMPLE_ID (Pan) QUOR_SAMPLE_ID (Normalized) QUOR_SAMPLE_ID (NormalizedPeak) QUOR_SAMPLE_ID (Pitch)
QUOR_SAMPLE_ID (SampleStart) QUOR_SAMPLE_ID (SampleEnd) QUOR_SAMPLE_ID (SampleStartMod) QUOR_SAMPLE_ID (LoopStart)
QUOR_SAMPLE_ID (LoopEnd) QUOR_SAMPLE_ID (LoopXFade) QUOR_SAMPLE_ID (LoopEnabled) QUOR_SAMPLE_ID (ReleaseStart)
QUOR_SAMPLE_ID (LowerVelocityXFade) QUOR_SAMPLE_ID (UpperVelocityXFade) QUOR_SAMPLE_ID (SampleState)
QUOR_SAMPLE_ID (Reversed) QUOR_SAMPLE_ID (GainTable) QUOR_SAMPLE_ID (PitchTable) QUOR_SAMPLE_ID (LowPassTable)
QUOR_SAMPLE_ID (NumQuarters) QUOR_SAMPLE_ID (Duplicate)
#undef QUOR_SAMPLE_ID

using SampleIds = ModulatorSamplerSound::Ids;

namespace sampler_sound_detail
{
// The last argument puts middle C in octave 3, so note 60 reads "C3" and note 61 "C#3".
juce::String getNoteName (int n)
{
    return juce::MidiMessage::getMidiNoteName (n, true, true, 3);
}

int clamp127 (int v) noexcept { return juce::jlimit (0, 127, v); }

// RRGroup is limited to 0..127 here like the keys and velocities, although its lower bound on
// writing is 1 (see getPropertyRange).
bool isClamped127 (const juce::Identifier& id)
{
    return id == SampleIds::Root || id == SampleIds::HiKey || id == SampleIds::LoKey || id == SampleIds::HiVel
        || id == SampleIds::LoVel || id == SampleIds::RRGroup || id == SampleIds::LowerVelocityXFade
        || id == SampleIds::UpperVelocityXFade;
}

// Converts any property value without undefined behaviour: casting a NaN or an out-of-range double
// to int is not defined in C++, so both are dealt with first. 60.9 becomes 60, 3e9 becomes
// 2147483647, and a non-finite value becomes 0.
int toInt (const juce::var& v) noexcept
{
    const auto d = parser_text::toDouble (v);

    if (! std::isfinite (d))
        return 0;

    return (int) juce::jlimit (-2147483648.0, 2147483647.0, d);
}
} // namespace sampler_sound_detail

int ModulatorSamplerSound::readIntProperty (const juce::Identifier& id, const juce::var& value) noexcept
{
    using namespace sampler_sound_detail;
    return isClamped127 (id) ? clamp127 (toInt (value)) : toInt (value);
}

// Decibels to a linear factor: -6 dB gives 10^(-0.3), about 0.5. At minVolume and below the result
// is exactly 0, so the lowest setting is real silence instead of a very small gain. Values above
// maxVolume count as maxVolume.
float ModulatorSamplerSound::gainForVolume (double decibels) noexcept
{
    if (! std::isfinite (decibels))
        return 1.0f;

    if (decibels <= minVolume)
        return 0.0f;

    return (float) std::pow (10.0, juce::jmin (decibels, (double) maxVolume) / 20.0);
}

// The limit is symmetric, so a negative factor keeps its sign.
float ModulatorSamplerSound::limitNormalizedGain (float factor) noexcept
{
    return juce::jlimit (-maxNormalizedGain, maxNormalizedGain, factor);
}

// The ids whose change reaches into the streams. applyPropertyChange sends exactly these to
// applyStreamingProperty, so a new id that alters a stream must be listed here and also get a
// branch there.
bool ModulatorSamplerSound::isStreamingProperty (const juce::Identifier& id)
{
    return id == Ids::SampleStart || id == Ids::SampleEnd || id == Ids::LoopStart || id == Ids::LoopEnabled
        || id == Ids::SampleStartMod || id == Ids::LoopEnd || id == Ids::LoopXFade || id == Ids::SampleState
        || id == Ids::ReleaseStart;
}

//==============================================================================
ModulatorSamplerSound::ModulatorSamplerSound (SampleMap& map, const juce::ValueTree& sampleTree)
    : ControlledObject (map.getSampler().getMainController()),
      sampleMap (&map),
      data (sampleTree),
      undoManager (map.getSampler().getMainController()->getControlUndoManager()),
      poolCount (map.getSoundPool())
{
    // At least 1, because groups count from 1 and a range of 1..0 would hold no group.
    maxRRGroup = juce::jmax (1, map.getSampler().getRRGroupAmount());
    // Children of the tree are microphone positions, each with its own file reference. The playing
    // properties stay on the parent and apply to all of them.
    multiMic = data.getNumChildren() > 0;

    auto& pool = map.getSoundPool();

    // A monolith map's sounds are sections: position i of the sample at the tree's index. The
    // index is a walk of the map's children, so only a monolith asks for it: a map of many
    // sounds would otherwise walk its list once per sound (quadratic in the sounds).
    const auto monolith = map.getCurrentMonolith();
    const auto sampleIndex = monolith != nullptr ? map.getValueTree().indexOf (data) : -1;

    // A lazily loading sampler keeps its streams to itself (its voices empty and refill them).
    const bool share = ! map.getSampler().isLazyLoading();

    if (multiMic)
    {
        // The child index becomes the stream's index in soundArray, and this is the channel index
        // that setChannelPurged and createAudioReader take.
        for (int i = 0; i < data.getNumChildren(); ++i)
            soundArray.add (pool.loadSoundForTree (data.getChild (i), monolith, i, sampleIndex, share));
    }
    else
    {
        soundArray.add (pool.loadSoundForTree (data, monolith, 0, sampleIndex, share));
    }

    const auto gamma = map.getCrossfadeGamma();

    for (auto* s : soundArray)
    {
        // Deferral has to be on before the properties below are applied and is ended by
        // finishDeferredInitialisation after them, so keep these three steps in this order.
        s->setDelayPreloadInitialisation (true);
        s->setReleaseStartOptions (map.getReleaseStartOptions());
        s->setCrossfadeGamma (gamma);
    }

    // While this is false, applyPropertyChange handles stream values at once on this thread
    // instead of queueing them, so they are all in place before the deferred initialisation is
    // finished. It also holds back the voice buffer and release start updates of the sampler.
    enableAsyncPropertyChange = false;

    // Properties arrive in the tree's order, so no handler may rely on another having run. The
    // count is read again on each pass because Normalized can add NormalizedPeak to this same
    // tree. It is appended at the end, and applying it changes nothing.
    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);
        applyPropertyChange (id, data[id]);
    }

    // Without a stored loop end the loop ends where the sample ends, the same fallback
    // getSampleProperty reports. With SampleEnd 44100 and no LoopEnd, the streams get a loop end
    // of 44100.
    if (data.hasProperty (Ids::SampleEnd) && ! data.hasProperty (Ids::LoopEnd))
        applyStreamingProperty (Ids::LoopEnd, getIntProperty (Ids::SampleEnd));

    for (auto* s : soundArray)
        s->finishDeferredInitialisation();

    enableAsyncPropertyChange = true;
}

// The map can be gone before the sound, so it is used only if it still exists.
ModulatorSamplerSound::~ModulatorSamplerSound()
{
    if (auto* map = sampleMap.get())
        map->getSoundPool().requestCleanup();

    // The tables were built with a reference to this sound, so they go while its other members are
    // still intact.
    for (auto& t : envelopeTables)
        t.reset();

    soundArray.clear();
    // From here on every weak reference to this sound gives null, so work still queued by
    // applyPropertyChange or showKeptValue does nothing when it runs.
    masterReference.clear();
}

// Counts the sound's memory in the pool for as long as this member lives. Because it is a member,
// the bytes are also taken back when the sound's constructor throws after this point, a case in
// which the sound's own destructor does not run.
ModulatorSamplerSound::PoolCount::PoolCount (ModulatorSamplerSoundPool& p) : pool (p)
{
    pool.addSoundObjectBytes (getFixedBytes());
}

// Must subtract exactly what the constructor added. That holds as long as getFixedBytes does not
// depend on the state of a particular sound.
ModulatorSamplerSound::PoolCount::~PoolCount()
{
    pool.addSoundObjectBytes (-getFixedBytes());
}

juce::int64 ModulatorSamplerSound::getFixedBytes() noexcept
{
    // The stream list's first block holds 8 pointers (a list grows from there); the
    // "Duplicate" flag the pool writes is one more property of the sound's tree.
    constexpr std::size_t firstListBlock = 8 * sizeof (StreamingSamplerSound*);

    return ModulatorSamplerSoundPool::heapBlockBytes (sizeof (ModulatorSamplerSound))
           + ModulatorSamplerSoundPool::heapBlockBytes (firstListBlock) + (juce::int64) sizeof (juce::NamedValueSet::NamedValue);
}

// Null once the map is gone. Work on the loading thread can run that late, so check the result
// before use.
ModulatorSampler* ModulatorSamplerSound::getSampler() const
{
    auto* m = sampleMap.get();
    return m != nullptr ? &m->getSampler() : nullptr;
}

//==============================================================================
int ModulatorSamplerSound::getIntProperty (const juce::Identifier& id) const
{
    return sampler_sound_detail::toInt (getSampleProperty (id));
}

// Reads the tree, not the streams, and fills in a default for what is not stored. Between a write
// and its work on the loading thread, the value here can therefore be ahead of what the streams
// use.
juce::var ModulatorSamplerSound::getSampleProperty (const juce::Identifier& id) const
{
    using namespace sampler_sound_detail;

    // The ID is the position among the map's children and is never stored, so it shifts when a
    // sound before it is added or removed.
    if (id == Ids::ID)
        return data.getParent().indexOf (data);

    if (id == Ids::FileName)
    {
        if (multiMic && data.getNumChildren() > 0)
            return data.getChild (0).getProperty (Ids::FileName);

        return data.getProperty (Ids::FileName);
    }

    // The length of the first stream stands for all microphones. It is cut to the largest int
    // because properties are ints, and is 0 when there is no stream.
    auto* first = soundArray.getFirst().get();
    const auto sampleEnd = first != nullptr ? (int) juce::jmin (first->getLengthInSamples(), (juce::int64) std::numeric_limits<int>::max()) : 0;

    if (! data.hasProperty (id))
    {
        // An unset upper bound means the full range, since the general default of 0 below would
        // leave only note or velocity 0.
        if (id == Ids::HiKey || id == Ids::HiVel)
            return 127;

        if (id == Ids::SampleEnd)
            return sampleEnd;

        if (id == Ids::LoopEnd)
            return data.hasProperty (Ids::SampleEnd) ? data[Ids::SampleEnd] : juce::var (sampleEnd);

        if (id == Ids::GainTable || id == Ids::PitchTable || id == Ids::LowPassTable)
            return juce::String();

        return 0;
    }

    const auto v = data[id];

    if (isClamped127 (id))
        return readIntProperty (id, v);

    return v;
}

// Limits for one property given the present values of the others. The ends are inclusive here,
// because setSampleProperty uses clipValue, which lets the end value through; getNoteRange and
// getVelocityRange are half-open instead. The helper never returns an end below its start, even
// when stored values contradict each other.
juce::Range<int> ModulatorSamplerSound::getPropertyRange (const juce::Identifier& id) const
{
    auto get = [this] (const juce::Identifier& i) { return getIntProperty (i); };
    auto range = [] (int lo, int hi) { return juce::Range<int> (lo, juce::jmax (lo, hi)); };

    auto* first = soundArray.getFirst().get();
    const auto length = first != nullptr ? (int) juce::jmin (first->getLengthInSamples(), (juce::int64) std::numeric_limits<int>::max()) : 0;

    if (id == Ids::ID) return range (0, std::numeric_limits<int>::max());
    if (id == Ids::Root) return range (0, 127);
    if (id == Ids::HiKey) return range (get (Ids::LoKey), juce::jmax (127, get (Ids::LoKey)));
    if (id == Ids::LoKey) return range (0, juce::jmax (0, get (Ids::HiKey)));
    // Keeps room for both velocity fades between the bounds: with HiVel 127, a lower fade of 10
    // and an upper fade of 20, LoVel can go up to 97. The fades come from the applied members, not
    // from the tree.
    if (id == Ids::LoVel) return range (0, juce::jmax (0, get (Ids::HiVel) - lowerVeloXFadeValue - upperVeloXFadeValue));
    if (id == Ids::HiVel)
    {
        const auto lo = get (Ids::LoVel) + lowerVeloXFadeValue + upperVeloXFadeValue;
        return range (lo, juce::jmax (lo, 127));
    }
    if (id == Ids::RRGroup) return range (1, juce::jmax (1, maxRRGroup));
    if (id == Ids::Volume) return range (minVolume, maxVolume);
    if (id == Ids::Pan) return range (-100, 100);
    if (id == Ids::Normalized || id == Ids::LoopEnabled) return range (0, 1);
    if (id == Ids::Pitch) return range (-100, 100);
    if (id == Ids::SampleStart) return range (0, get (Ids::SampleEnd));
    if (id == Ids::SampleEnd) return range (get (Ids::SampleStart), length);
    if (id == Ids::SampleStartMod) return range (0, get (Ids::SampleEnd) - get (Ids::SampleStart));
    if (id == Ids::LoopStart) return range (get (Ids::SampleStart) + get (Ids::LoopXFade), get (Ids::LoopEnd) - get (Ids::LoopXFade));
    if (id == Ids::LoopEnd) return range (get (Ids::LoopStart) + get (Ids::LoopXFade), get (Ids::SampleEnd));
    // The crossfade may be no longer than the stretch before the loop, nor than the loop itself.
    // Sample start 0, loop start 1000 and loop end 5000 give min (1000, 4000), so at most 1000.
    if (id == Ids::LoopXFade) return range (0, juce::jmin (get (Ids::LoopStart) - get (Ids::SampleStart), get (Ids::LoopEnd) - get (Ids::LoopStart)));
    if (id == Ids::ReleaseStart) return range (get (Ids::SampleStart), get (Ids::SampleEnd));
    if (id == Ids::LowerVelocityXFade) return range (0, juce::jmax (0, get (Ids::HiVel) - get (Ids::LoVel) - upperVeloXFadeValue));
    if (id == Ids::UpperVelocityXFade) return range (0, juce::jmax (0, get (Ids::HiVel) - get (Ids::LoVel) - lowerVeloXFadeValue));
    if (id == Ids::SampleState) return range (0, 2);
    if (id == Ids::NumQuarters) return range (0, 128);

    // An id without an entry gets 0..0, so setSampleProperty stores 0 for it. A new numeric
    // property needs its range added above.
    return range (0, 0);
}

// Moves the loop, modulation and release points that would fall outside a new sample start or end.
// It calls back into setSampleProperty, but only with ids that have no branch here, so the
// recursion stops after one step.
void ModulatorSamplerSound::adjustDependentProperties (const juce::Identifier& id, int v, bool useUndo)
{
    auto get = [this] (const juce::Identifier& i) { return getIntProperty (i); };

    if (id == Ids::SampleStart)
    {
        // The values read are those from before this change.
        const auto loopStart = get (Ids::LoopStart), loopXFade = get (Ids::LoopXFade), sampleEnd = get (Ids::SampleEnd);
        const auto startMod = get (Ids::SampleStartMod), loopEnd = get (Ids::LoopEnd), releaseStart = get (Ids::ReleaseStart);

        // With loop start 1000, crossfade 200 and a new sample start of 900, the fade would begin
        // at 800, before the sample. It is shortened to 1000 - 900 = 100.
        if (loopStart - loopXFade < v)
            setSampleProperty (Ids::LoopXFade, juce::jmax (0, loopStart - v), useUndo);
        if (loopStart < v)
            setSampleProperty (Ids::LoopStart, v, useUndo);
        // The modulation must fit into what is left: with sample end 1000, modulation 300 and a
        // new start of 800, it drops to 200.
        if (sampleEnd - v < startMod)
            setSampleProperty (Ids::SampleStartMod, sampleEnd - v, useUndo);
        if (loopEnd - loopXFade < v)
            setSampleProperty (Ids::LoopXFade, loopEnd - v < 1 ? 0 : loopEnd - v, useUndo);
        if (loopEnd < v)
            setSampleProperty (Ids::LoopEnd, v, useUndo);
        // A release start of 0 counts as not set and is not dragged along.
        if (releaseStart != 0 && releaseStart < v)
            setSampleProperty (Ids::ReleaseStart, v, useUndo);
    }
    else if (id == Ids::SampleEnd)
    {
        const auto loopEnd = get (Ids::LoopEnd), loopStart = get (Ids::LoopStart), releaseStart = get (Ids::ReleaseStart);

        if (v < loopEnd)
            setSampleProperty (Ids::LoopEnd, v, useUndo);
        if (v < loopStart)
            setSampleProperty (Ids::LoopStart, v, useUndo);
        if (v < releaseStart)
            setSampleProperty (Ids::ReleaseStart, v, useUndo);
    }
}

// Changes the tree only; the values used for playing change in applyPropertyChange. With useUndo
// false the undo manager is null and the write cannot be undone. Dependent properties are written
// with the same choice, so they are undoable exactly when the main change is.
void ModulatorSamplerSound::setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo)
{
    auto* um = useUndo ? undoManager : nullptr;

    // Table data and the file reference are texts: stored as they are (clamping would turn
    // a file reference into 0 and lose it from a saved state).
    if (id == Ids::GainTable || id == Ids::PitchTable || id == Ids::LowPassTable || id == Ids::FileName)
    {
        valuetree::Helpers::setProperty (data, id, newValue.toString(), um);
        return;
    }

    // Despite its name this holds a gain factor, the one calculateNormalizedPeak computes. It is a
    // fraction, so it must not reach the integer path below.
    if (id == Ids::NormalizedPeak)
    {
        auto peak = (float) parser_text::toDouble (newValue);

        if (! std::isfinite (peak) || std::fpclassify (peak) == FP_SUBNORMAL || peak < 0.0f)
            peak = 0.0f;

        data.setProperty (id, juce::jlimit (0.0f, maxNormalizedGain, peak), um);
        return;
    }

    const auto raw = sampler_sound_detail::toInt (newValue);
    adjustDependentProperties (id, raw, useUndo);
    // The clip reads the other properties as they are now: a HiKey of 40 with LoKey at 60 is
    // stored as 60.
    data.setProperty (id, getPropertyRange (id).clipValue (raw), um);
}

// Text for display, not for saving: units and note names are added and cannot be read back as
// values. Without a stream it is empty for every property.
juce::String ModulatorSamplerSound::getPropertyAsString (const juce::Identifier& id) const
{
    auto* first = soundArray.getFirst().get();

    if (first == nullptr)
        return {};

    const auto v = getIntProperty (id);

    if (id == Ids::FileName) return first->getFileReader().getFileName (true);
    if (id == Ids::Root || id == Ids::HiKey || id == Ids::LoKey) return sampler_sound_detail::getNoteName (v);
    if (id == Ids::Volume) return juce::String (v <= -100 ? -100.0 : (double) v, 1) + " dB";
    if (id == Ids::Pan) return v == 0 ? juce::String ("C") : juce::String (std::abs (v)) + (v > 0 ? " R" : " L");
    if (id == Ids::Normalized || id == Ids::LoopEnabled) return v != 0 ? "Enabled" : "Disabled";
    if (id == Ids::Pitch) return juce::String (v) + " ct";

    // Shows what the first stream reports, not the number stored in the tree.
    if (id == Ids::SampleState)
    {
        const bool p = first->isPurged(), m = first->isMissing();
        return p && m ? "Purged+Missing" : p ? "Purged" : m ? "Missing" : "Normal";
    }

    return getSampleProperty (id).toString();
}

//==============================================================================
void ModulatorSamplerSound::setBitRangeHigh (std::bitset<128>& bits, int n) noexcept
{
    // Sets the top of the range and keeps its lowest set bit. Bits 60..127 with n = 72 become
    // 60..72.
    n = sampler_sound_detail::clamp127 (n);
    int low = 0;

    if (bits.any())
    {
        low = 0;

        // The bottom is the first set bit. An empty set starts from 0, so HiKey can be applied
        // before LoKey: 72 first gives 0..72, and LoKey 60 then cuts it to 60..72.
        while (low < 128 && ! bits[(size_t) low])
            ++low;

        // A top below the old bottom pulls the bottom down with it, so the set never ends up
        // empty: 60..127 with n = 40 leaves only bit 40.
        low = juce::jmin (n, low);
    }

    bits.reset();

    for (int i = low; i <= n; ++i)
        bits.set ((size_t) i);
}

// The mirror of setBitRangeHigh: keeps the highest set bit and moves the bottom. On an empty set n
// = 60 sets only bit 60, and a following HiKey of 72 widens it to 60..72, so the order of the two
// does not matter.
void ModulatorSamplerSound::setBitRangeLow (std::bitset<128>& bits, int n) noexcept
{
    n = sampler_sound_detail::clamp127 (n);
    int high = 0;

    for (int i = 127; i >= 0; --i)
        if (bits[(size_t) i]) { high = i; break; }

    high = juce::jmax (n, high, 0);
    bits.reset();

    for (int i = n; i <= high; ++i)
        bits.set ((size_t) i);
}

// Takes a property value into the playing state without writing that property to the tree. Stream
// values are queued for the loading thread, the others take effect before the call returns.
void ModulatorSamplerSound::applyPropertyChange (const juce::Identifier& id, const juce::var& newValue)
{
    const int n = sampler_sound_detail::toInt (newValue);

    if (isStreamingProperty (id))
    {
        if (! enableAsyncPropertyChange)
        {
            applyStreamingProperty (id, n);
            return;
        }

        // The sound may be deleted before the loading thread gets to this job, so the job holds a
        // weak reference and carries id and value as copies.
        juce::WeakReference<ModulatorSamplerSound> weak (this);

        if (auto* sampler = getSampler())
        {
            sampler->callOnLoadingThread ([weak, id, n] (ModulatorSampler&) {
                if (auto* s = weak.get())
                    s->applyStreamingProperty (id, n);
                return true;
            }, true);
        }

        return;
    }

    if (id == Ids::Root) rootNote.store (sampler_sound_detail::clamp127 (n));
    else if (id == Ids::HiKey) setBitRangeHigh (midiNotes, n);
    else if (id == Ids::HiVel) setBitRangeHigh (velocityRange, n);
    else if (id == Ids::LoKey) setBitRangeLow (midiNotes, n);
    else if (id == Ids::LoVel) setBitRangeLow (velocityRange, n);
    else if (id == Ids::NumQuarters) numQuarters.store (juce::jlimit (0, 128, n));
    else if (id == Ids::RRGroup) rrGroup.store (groupFor (n));
    else if (id == Ids::Volume) gain.store (gainForVolume (n));
    else if (id == Ids::Pan)
    {
        // The formula below also gives 1 for the centre, apart from rounding. Setting it directly
        // keeps a centred sound at exactly unity.
        if (n == 0)
        {
            leftBalanceGain.store (1.0f);
            rightBalanceGain.store (1.0f);
        }
        else
        {
            // Constant power law scaled by sqrt (2), so the squares of both gains add up to 2. Pan
            // 50 gives p = 0.5 and an angle of 67.5 degrees: left about 0.54, right about 1.31. At
            // 100 the left side is 0 and the right about 1.41.
            const auto p = juce::jlimit (-1.0f, 1.0f, (float) n / 100.0f);
            leftBalanceGain.store (std::cos ((p + 1.0f) * juce::MathConstants<float>::pi / 4.0f) * std::sqrt (2.0f));
            rightBalanceGain.store (std::sin ((p + 1.0f) * juce::MathConstants<float>::pi / 4.0f) * std::sqrt (2.0f));
        }
    }
    else if (id == Ids::Pitch) pitchFactor.store (std::pow (2.0, (double) n / 1200.0));
    else if (id == Ids::LowerVelocityXFade) lowerVeloXFadeValue = sampler_sound_detail::clamp127 (n);
    else if (id == Ids::UpperVelocityXFade) upperVeloXFadeValue = sampler_sound_detail::clamp127 (n);
    else if (id == Ids::Normalized)
    {
        isNormalized.store (n != 0);

        // A stored factor is used as it is, which saves reading the audio. Only a sound without
        // one is scanned, and the scan stores its result in the tree for the next time.
        if (n == 0)
            normalizedGain.store (1.0f);
        else if (data.hasProperty (Ids::NormalizedPeak))
        {
            auto g = (float) parser_text::toDouble (data[Ids::NormalizedPeak]);
            normalizedGain.store (std::isfinite (g) && std::fpclassify (g) != FP_SUBNORMAL ? limitNormalizedGain (g) : 0.0f);
        }
        else
            calculateNormalizedPeak();
    }
    else if (id == Ids::GainTable) createOrDeleteTable (EnvelopeTable::Gain, newValue.toString());
    else if (id == Ids::PitchTable) createOrDeleteTable (EnvelopeTable::Pitch, newValue.toString());
    else if (id == Ids::LowPassTable) createOrDeleteTable (EnvelopeTable::LowPass, newValue.toString());

    checkPitchRatio (id);
}

void ModulatorSamplerSound::createOrDeleteTable (EnvelopeTable::Kind kind, const juce::String& text)
{
    auto& slot = envelopeTables[(size_t) kind];

    // Compares presence only: empty text with no table, or text with a table already in the slot,
    // leaves the slot alone.
    if (text.isEmpty() == (slot == nullptr))
        return;

    std::unique_ptr<EnvelopeTable> other;

    // Built before the lock is taken, so the audio thread does not wait for the allocation or for
    // the text to be parsed.
    if (text.isNotEmpty())
        other = std::make_unique<EnvelopeTable> (*this, kind, text);

    // Voices read the slot on the audio thread: a table comes and goes under the audio lock,
    // and the old one is freed after it.
    {
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        std::swap (slot, other);
    }

    other.reset();

    // Needed only when a low pass table has just arrived; removing one does not rebuild the
    // filter.
    if (kind == EnvelopeTable::LowPass && slot != nullptr)
        if (auto* sampler = getSampler())
            sampler->rebuildEnvelopeFilter();
}

void ModulatorSamplerSound::checkPitchRatio (const juce::Identifier& id)
{
    // Sounds always stream: a key range far above the root only needs larger voice buffers,
    // which the sampler sizes for its largest ratio. The constructor's map load sizes them.
    if ((id != Ids::HiKey && id != Ids::Root) || ! enableAsyncPropertyChange || getMaxPitchRatio() <= 8.0)
        return;

    if (auto* sampler = getSampler())
        sampler->callOnLoadingThread ([] (ModulatorSampler& s) { s.reallocateVoiceBuffers(); return true; }, true);
}

// Applies one value and writes its refusals to the sampler at once. The overload below leaves them
// with the caller, who can gather those of several changes first.
void ModulatorSamplerSound::applyStreamingProperty (const juce::Identifier& id, int n)
{
    SoundWarnings refusals;
    applyStreamingProperty (id, n, refusals);

    if (auto* sampler = getSampler())
        refusals.write (*sampler);
}

// Returns the value in force afterwards: n, or the previous value when a stream refused the
// change. Loading errors from range changes do not leave this method.
int ModulatorSamplerSound::applyStreamingProperty (const juce::Identifier& id, int n, SoundWarnings& refusals)
{
    int keptValue = n;
    bool refused = false;

    // A range change reloads the preload: when it cannot (its growth would pass the pool's
    // memory limit, or the file fails) the stream goes back to the range its preload holds.
    auto changeRange = [&] (StreamingSamplerSound& stream, auto&& change, auto&& restore)
    {
        try
        {
            change();
            return;
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            // restore puts the old value back into the stream and returns it, so keptValue is what
            // the tree has to show later.
            keptValue = (int) restore();

            // One warning per change is enough, however many microphones refuse it.
            if (! refused)
                addRefusedChange (refusals, id, n, e.errorDescription);

            refused = true;
        }

        // The preload must be computed again for the restored range. If that fails too, nothing
        // more is reported, as the refusal is already noted.
        try
        {
            stream.recomputeSampleRange(); // the restored range: no growth
        }
        catch (const StreamingSamplerSound::LoadingError&) {}
    };

    for (auto* s : soundArray)
    {
        if (id == Ids::SampleStart)
        {
            // While the loop is on, the start may only move to a point before the loop start; any
            // other value leaves the stream as it is.
            if (n != (int) s->getSampleStart() && (! s->isLoopEnabled() || n < s->getLoopStart()))
            {
                const auto previous = s->getSampleStart();
                changeRange (*s, [&] { s->setSampleStart (n); s->recomputeSampleRange(); }, [&] { s->setSampleStart (previous); return previous; });
            }
        }
        else if (id == Ids::SampleEnd)
        {
            // The same rule at the other end: with the loop on, the new end must lie beyond the
            // loop end.
            if (n != (int) s->getSampleEnd() && (! s->isLoopEnabled() || s->getLoopEnd() < n))
            {
                const auto previous = s->getSampleEnd();
                changeRange (*s, [&] { s->setSampleEnd (n); s->recomputeSampleRange(); }, [&] { s->setSampleEnd (previous); return previous; });
                // Runs after a refused change as well, so the loop buffer matches whichever end
                // the stream now has.
                s->rebuildLoopBuffer();
            }
        }
        else if (id == Ids::SampleStartMod)
        {
            if (n != s->getSampleStartModulation())
            {
                const auto previous = s->getSampleStartModulation();
                changeRange (*s, [&] { s->setSampleStartModulation (n); s->recomputeSampleRange(); },
                             [&] { s->setSampleStartModulation (previous); return previous; });
            }
        }
        else if (id == Ids::LoopEnabled)
        {
            if ((n == 1) != s->isLoopEnabled())
            {
                s->setLoopEnabled (n == 1);
                s->rebuildLoopBuffer();
            }
        }
        else if (id == Ids::LoopStart)
        {
            // The loop may not begin before the sample does, so an earlier value is raised to the
            // sample start.
            s->setLoopStart (juce::jmax ((juce::int64) n, s->getSampleStart()));
            s->rebuildLoopBuffer();
        }
        else if (id == Ids::LoopEnd)
        {
            // Cut to the stream's present sample end, so a larger sample end has to be applied
            // first: with the end at 1000, a loop end of 1500 becomes 1000.
            s->setLoopEnd (juce::jmin ((juce::int64) n, s->getSampleEnd()));
            s->rebuildLoopBuffer();
        }
        else if (id == Ids::LoopXFade)
        {
            if (n != s->getLoopCrossfade())
            {
                s->setLoopCrossfade (n);
                s->rebuildLoopBuffer();
            }
        }
        else if (id == Ids::ReleaseStart)
        {
            if (n != (int) s->getReleaseStart())
                s->setReleaseStart (juce::jlimit ((juce::int64) 0, s->getSampleEnd(), (juce::int64) n));
        }
        else if (id == Ids::SampleState)
        {
            // setPurged goes through all streams itself, hence the return from inside the loop.
            // Only state 1 purges; 0 and 2 both bring the streams back.
            setPurged (n == 1);
            return n;
        }
    }

    if (id == Ids::ReleaseStart && enableAsyncPropertyChange)
        if (auto* sampler = getSampler())
            sampler->updateReleaseStartFlag();

    if (refused)
        showKeptValue (id, n, keptValue);

    return keptValue;
}

void ModulatorSamplerSound::showKeptValue (const juce::Identifier& id, int refusedValue, int keptValue)
{
    // The tree belongs to the message thread; a later change of the property wins.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ModulatorSamplerSound> (this), id, refusedValue, keptValue] {
        // Corrects the tree only if it still shows the refused value: after 90000 was refused in
        // favour of 44100, a 50000 entered meanwhile stays. The correction is written without
        // undo, so it is no step of its own.
        if (auto* s = weak.get())
            if (s->data.hasProperty (id) && sampler_sound_detail::toInt (s->data[id]) == refusedValue)
                s->data.setProperty (id, keptValue, nullptr);
    });
}

// Gives lines such as "SampleEnd 90000 was not applied: " plus the reason, filed under the
// sample's file name.
void ModulatorSamplerSound::addRefusedChange (SoundWarnings& refusals, const juce::Identifier& id, int value, const juce::String& reason)
{
    refusals.add (getPropertyAsString (Ids::FileName), id.toString() + " " + juce::String (value) + " was not applied: " + reason);
}

//==============================================================================
bool ModulatorSamplerSound::appliesToNote (int midiNoteNumber)
{
    // The note is limited first because the bitset does not check its index. One missing
    // microphone file is enough to keep the whole sound from playing, through filesExist.
    return ! purged.load() && filesExist.load() && midiNotes[(size_t) juce::jlimit (0, 127, midiNoteNumber)];
}

float ModulatorSamplerSound::getGainValueForVelocityXFade (int v) const noexcept
{
    if (upperVeloXFadeValue == 0 && lowerVeloXFadeValue == 0)
        return 1.0f;

    // The bounds come from the applied velocity bits, not from the tree. If no bit is set, the
    // full range 0..127 is assumed.
    int low = 0, high = 127;

    for (int i = 0; i < 128; ++i) if (velocityRange[(size_t) i]) { low = i; break; }
    for (int i = 127; i >= 0; --i) if (velocityRange[(size_t) i]) { high = i; break; }

    const int upperStart = high - upperVeloXFadeValue;
    const int upperEnd = juce::jmax (upperStart, high);

    // With high 100 and an upper fade of 20 the fade starts at 80, so velocity 90 gives 1 - 10 /
    // 20 = 0.5. The check for a fade above 0 also keeps the divisor from being 0. Where both fades
    // overlap, this one wins.
    if (upperVeloXFadeValue > 0 && v >= upperStart && v < upperEnd)
        return 1.0f - (float) (v - upperStart) / (float) (upperEnd - upperStart);

    const int lowerEnd = juce::jmax (low, low + lowerVeloXFadeValue);

    // With low 40 and a lower fade of 10, velocity 40 gives 0 and 45 gives 0.5.
    if (lowerVeloXFadeValue > 0 && v >= low && v < lowerEnd)
        return (float) (v - low) / (float) (lowerEnd - low);

    return 1.0f;
}

double ModulatorSamplerSound::getMaxPitchRatio() const
{
    if (soundArray.isEmpty())
        return 1.0;

    // Twelve semitones double the speed: HiKey 84 over Root 60 gives 4. The limit of 8 in
    // checkPitchRatio is thus three octaves above the root.
    return std::pow (2.0, (double) (getIntProperty (Ids::HiKey) - getIntProperty (Ids::Root)) / 12.0);
}

// Half-open, hence the + 1: keys 60 to 72 give 60..73.
juce::Range<int> ModulatorSamplerSound::getNoteRange() const
{
    const auto lo = getIntProperty (Ids::LoKey);
    return { lo, juce::jmax (lo, getIntProperty (Ids::HiKey) + 1) };
}

juce::Range<int> ModulatorSamplerSound::getVelocityRange() const
{
    const auto lo = getIntProperty (Ids::LoVel);
    return { lo, juce::jmax (lo, getIntProperty (Ids::HiVel) + 1) };
}

void ModulatorSamplerSound::setMaxRRGroupIndex (int n)
{
    maxRRGroup = n;
    // Works from the stored property, not from the current rrGroup, so an earlier, smaller maximum
    // leaves no trace. maxRRGroup has to be set first.
    rrGroup.store (groupFor (getIntProperty (Ids::RRGroup)));
}

void ModulatorSamplerSound::setPurged (bool shouldBePurged)
{
    if (purged.load() == shouldBePurged)
        return;

    // The flag changes before the streams do, so when purging, appliesToNote already turns notes
    // away while the streams are being changed.
    purged.store (shouldBePurged);

    for (auto* s : soundArray)
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setChannelPurged (int channelIndex, bool shouldBePurged)
{
    // A purge of the whole sound takes precedence, so a channel request during it is dropped and
    // not remembered. Only the first 8 microphones can be switched singly.
    if (purged.load() || ! juce::isPositiveAndBelow (channelIndex, juce::jmin (8, soundArray.size())))
        return;

    purgeChannels.set ((size_t) channelIndex, shouldBePurged);

    if (auto* s = soundArray[channelIndex].get())
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setReversed (bool shouldBeReversed)
{
    SoundWarnings refusals;
    setReversed (shouldBeReversed, refusals);

    if (auto* sampler = getSampler())
        refusals.write (*sampler);
}

void ModulatorSamplerSound::setReversed (bool shouldBeReversed, SoundWarnings& refusals)
{
    if (reversed == shouldBeReversed)
        return;

    reversed = shouldBeReversed;
    bool refused = false; // one refusal per sound, however many microphones it has

    for (auto* s : soundArray)
    {
        if (s->isReversed() != shouldBeReversed)
        {
            s->setReversed (shouldBeReversed);

            try
            {
                // The size stays the same; the call is there because the loaded data still runs in
                // the old direction.
                s->setPreloadSize (s->getPreloadSize(), true);
            }
            catch (const StreamingSamplerSound::LoadingError& e)
            {
                // A missing file stays silent (the sampler's preload reports it); a reversed
                // preload (the whole sample) refused by the memory limit keeps the stream as
                // its preload was loaded.
                if (! s->isMissing())
                {
                    s->setReversed (! shouldBeReversed);

                    if (! std::exchange (refused, true))
                        addRefusedChange (refusals, "Reversed", shouldBeReversed ? 1 : 0, e.errorDescription);
                }
            }
        }
    }
}

// The streams look for their files first, then the common flag is worked out from their answers.
void ModulatorSamplerSound::checkFileReference()
{
    for (auto* s : soundArray)
        s->checkFileReference();

    updateFilesExist();
}

void ModulatorSamplerSound::updateFilesExist()
{
    bool all = true;

    for (auto* s : soundArray)
        all = all && ! s->isMissing();

    filesExist.store (all);
}

// Finds streams that should hold a preload but do not. Purged and missing ones have none by
// intention, and for an empty sample a preload of 0 is complete.
bool ModulatorSamplerSound::hasUnloadedUnpurgedSounds() const noexcept
{
    for (auto* s : soundArray)
        if (! s->isPurged() && ! s->isMissing() && s->getPreloadLength() == 0 && s->getSampleLength() > 0)
            return true;

    return false;
}

void ModulatorSamplerSound::calculateNormalizedPeak()
{
    // One peak over all microphones, so they share a gain and keep their balance to each other.
    float peak = 0.0f;

    for (auto* s : soundArray)
    {
        auto reader = s->createReaderForAudio();

        if (reader == nullptr)
            continue;

        // Never reads past the end of the file: with 48000 samples in it, a start of 10000 and a
        // length of 40000, only 38000 are scanned. A start beyond the end gives 0.
        const auto length = juce::jmax ((juce::int64) 0, juce::jmin (s->getSampleLength(), reader->lengthInSamples - s->getSampleStart()));
        juce::Range<float> ranges[2];
        reader->readMaxLevels (s->getSampleStart(), length, ranges, 2);

        for (auto& r : ranges)
            peak = juce::jmax (peak, std::abs (r.getStart()), std::abs (r.getEnd()));
    }

    // Normalizing only makes sounds louder: a peak of 0.5 asks for a factor of 2, while a peak of
    // 2.0 would ask for 0.5 and stays at 1. Silence gets 0, which also avoids dividing by zero.
    const auto g = peak > 0.0f ? juce::jlimit (1.0f, maxNormalizedGain, 1.0f / peak) : 0.0f;
    normalizedGain.store (g);
    data.setProperty (Ids::NormalizedPeak, g, nullptr);
}

std::unique_ptr<juce::AudioFormatReader> ModulatorSamplerSound::createAudioReader (int micIndex) const
{
    // Must come before the index is limited, as an empty list has no valid index to limit it to.
    if (soundArray.isEmpty())
        return {};

    // The counted pointer keeps the stream alive while the reader is being made. An index out of
    // range picks the nearest microphone.
    StreamingSamplerSound::Ptr s = soundArray[juce::jlimit (0, soundArray.size() - 1, micIndex)];

    // A monolith section reads its own sample, not the whole monolith file.
    if (s->isMonolith())
        return s->createReaderForAudio();

    const auto file = juce::File (s->getFileReader().getFileName (true));

    RegularFile::Refusal refusal;
    auto stream = RegularFile::open (file, refusal);

    // A refused or unreadable file ends in a null reader without a message, so callers have to
    // check for null.
    if (stream == nullptr)
        return {};

    juce::AudioFormatManager formats;
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formats);
    juce::String problem;
    return audio_file_loading::createWalkedReader (formats, std::move (stream), problem);
}

} // namespace quor
