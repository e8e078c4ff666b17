/*
 * Holds the first part of a sample's range in memory and reads the rest from a file or monolith
 * section on demand. The range setters only store values; recomputeSampleRange derives the length
 * from them and reloads through setPreloadSize, which builds the preload, release and loop buffers
 * in that order. Each buffer is filled in a local and swapped in under the sound's lock. For
 * playback, readLogical turns logical positions into file positions, and copyFromFile takes each
 * run from the loop crossfade, the preload or the disk. Disk reads go through
 * FileReader::readFromDisk, which has its own lock and opens the reader lazily.
 */
#include "streaming/sound/StreamingSamplerSound.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/RegularFile.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "streaming/pool/StreamingSamplerSoundPool.h"

#include <cmath>
#include <limits>

namespace quor
{

namespace streaming_sound_detail
{
/** Samples of one buffer the engine allows (a whole-sample preload beyond this is refused). */
constexpr juce::int64 maxBufferSamples = (juce::int64) std::numeric_limits<int>::max() / 4;

juce::AudioFormatManager& getFallbackFormats()
{
    // Both statics are set up once, on the first call, in this order: the formats are registered
    // with a manager that already exists.
    static juce::AudioFormatManager manager;
    static bool registered = [] { vorc::QuorLosslessAudioFormat::registerWithBasicFormats (manager); return true; }();
    juce::ignoreUnused (registered);
    return manager;
}

void copyChannels (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& source, int sourceStart, int numSamples)
{
    // A one-channel source feeds both outputs, since the channel index stops at its last channel.
    // The source needs at least one channel.
    for (int c = 0; c < 2; ++c)
        dest.copyFrom (c, destStart, source, juce::jmin (c, source.getNumChannels() - 1), sourceStart, numSamples);
}
} // namespace streaming_sound_detail

//==============================================================================
StreamingSamplerSound::FileReader::FileReader (StreamingSamplerSound& owner, const juce::File& f, StreamingSamplerSoundPool* p)
    : sound (owner), file (f), pool (p)
{
    juce::ignoreUnused (sound);
}

// A null info leaves an empty file, which checkFileReference then reports as missing. The file is
// initialised before the monolith member, so it is built from the parameter.
StreamingSamplerSound::FileReader::FileReader (StreamingSamplerSound& owner, VorcMonolithInfo::Ptr info, int channelIndex,
                                               int sampleIndex, StreamingSamplerSoundPool* p)
    : sound (owner),
      file (info != nullptr ? info->getFileFor (sampleIndex, channelIndex) : juce::File()),
      pool (p),
      monolith (info),
      monolithChannel (channelIndex),
      monolithSample (sampleIndex)
{
    juce::ignoreUnused (sound);
}

StreamingSamplerSound::FileReader::~FileReader()
{
    // Gives an open handle back to the pool's count. The pool is held as a raw pointer, so it has
    // to outlive this reader.
    closeFileHandles();
}

juce::String StreamingSamplerSound::FileReader::getFileName (bool getFullPath) const
{
    if (monolith != nullptr)
    {
        // The short name drops the folders, then a leading reference in braces:
        // "{Folder}sub/a.wav" and "{Folder}a.wav" both give "a.wav". A name with neither separator
        // comes back whole.
        const auto stored = monolith->getFileName (monolithSample, monolithChannel);
        return getFullPath ? stored : stored.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("}", false, false);
    }

    return getFullPath ? file.getFullPathName() : file.getFileName();
}

juce::String StreamingSamplerSound::FileReader::getErrorText() const
{
    // The text is rewritten under this lock by reads on other threads, so the string is copied
    // while the lock is held.
    const juce::ScopedLock sl (readLock);
    return errorText;
}

std::unique_ptr<juce::AudioFormatReader> StreamingSamplerSound::FileReader::createReader() const
{
    juce::String problem;
    return createReader (problem);
}

std::unique_ptr<juce::AudioFormatReader> StreamingSamplerSound::FileReader::createReader (juce::String& problem) const
{
    if (! file.existsAsFile())
    {
        problem = "the file does not exist";
        return {};
    }

    if (monolith != nullptr)
    {
        // Set before the attempt, so the text only means something when the returned reader is
        // null.
        problem = "the sample has no section in its monolith";
        return monolith->createMonolithReader (monolithSample, monolithChannel);
    }

    // A sample map may name any path: only a regular file is read (a FIFO would block here).
    RegularFile::Refusal refusal;
    auto stream = RegularFile::open (file, refusal);

    if (stream == nullptr)
    {
        problem = RegularFile::describe (refusal, 0);
        return {};
    }

    // After the chunk walk that keeps JUCE's readers from hanging on a hostile chunk list.
    auto& formats = pool != nullptr ? pool->getFormatManager() : streaming_sound_detail::getFallbackFormats();
    return audio_file_loading::createWalkedReader (formats, std::move (stream), problem);
}

void StreamingSamplerSound::FileReader::checkFileReference()
{
    // The probe opens its own reader and drops it at the end, so the pool's handle count and a
    // reader that is already open stay as they are. A failed check keeps the length, rate and bit
    // depth of the last successful one.
    const juce::ScopedLock sl (readLock);

    if (! file.existsAsFile())
    {
        missing.store (true);
        errorText = file.isDirectory() ? "the file name is a folder" : "the file does not exist";
        return;
    }

    if (RegularFile::Refusal refusal; monolith == nullptr && RegularFile::open (file, refusal) == nullptr)
    {
        missing.store (true);
        errorText = RegularFile::describe (refusal, 0);
        return;
    }

    juce::String problem;
    auto r = createReader (problem);

    if (r == nullptr)
    {
        missing.store (true);
        errorText = problem;
        return;
    }

    const auto rate = r->sampleRate;

    // A length of 0 passes: an empty file counts as present. A NaN rate would slip through the
    // comparison with 0, hence the isfinite test.
    if (! std::isfinite (rate) || rate <= 0.0 || r->numChannels < 1 || r->lengthInSamples < 0)
    {
        missing.store (true);
        errorText = "the file has no valid sample rate or channels";
        return;
    }

    // The missing flag is cleared last, so a thread that sees a formerly missing sound as present
    // also sees its new length and rate.
    lengthInSamples.store (r->lengthInSamples);
    sampleRate.store (rate);
    bitsPerSample.store ((int) r->bitsPerSample);
    errorText = {};
    missing.store (false);
}

// Call with readLock held: it changes the reader and the error text.
bool StreamingSamplerSound::FileReader::openIfNeeded()
{
    if (reader != nullptr)
        return true;

    // One failed open sticks: later reads return at once without trying the disk again, until
    // checkFileReference succeeds and clears the flag.
    if (missing.load())
        return false;

    reader = createReader();

    if (reader == nullptr)
    {
        missing.store (true);
        errorText = "the file can't be opened";
        return false;
    }

    // Only a successful open is counted, and closeFileHandles counts down only when a reader
    // exists, so the two stay paired.
    if (pool != nullptr)
        pool->increaseNumOpenFileHandles();

    return true;
}

bool StreamingSamplerSound::FileReader::readFromDisk (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 filePosition)
{
    if (numSamples <= 0)
        return true;

    const juce::ScopedLock sl (readLock);

    if (! openIfNeeded())
    {
        for (int c = 0; c < 2; ++c)
            dest.clear (c, destStart, numSamples);

        return false;
    }

    // Integer formats are converted to float here, and positions outside the file come back as
    // zeros. The two flags ask for both the left and right channels.
    reader->read (&dest, destStart, numSamples, filePosition, true, true);

    // A monolith block that fails its checks reads as silence; the read reports it.
    if (auto* section = dynamic_cast<VorcMonolithInfo::SectionReader*> (reader.get()); section != nullptr && section->didLastReadFail())
    {
        errorText = VorcMonolithInfo::getCorruptText();
        return false;
    }

    // Float files may hold NaN or infinities: they enter the engine as silence.
    for (int c = 0; reader->usesFloatingPointData && c < juce::jmin (2, (int) reader->numChannels); ++c)
    {
        auto* d = dest.getWritePointer (c, destStart);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (d[i]))
                d[i] = 0.0f;
    }

    // Runs after the NaN pass, which for a mono file covers channel 0 alone, so channel 1 receives
    // the cleaned samples.
    if (reader->numChannels == 1)
        dest.copyFrom (1, destStart, dest, 0, destStart, numSamples);

    return true;
}

// The missing flag is not touched, so the next readFromDisk simply opens the file again.
void StreamingSamplerSound::FileReader::closeFileHandles()
{
    const juce::ScopedLock sl (readLock);

    if (reader != nullptr)
    {
        reader.reset();

        if (pool != nullptr)
            pool->decreaseNumOpenFileHandles();
    }
}

//==============================================================================
StreamingSamplerSound::StreamingSamplerSound (const juce::File& file, StreamingSamplerSoundPool* pool)
    : fileReader (*this, file, pool)
{
    // Has to come first: it fills in the file length read on the next line. The range is still 0
    // to -1 here, so the whole file is the initial range, or 0 samples when the file is missing.
    fileReader.checkFileReference();
    sampleLength = getLengthInSamples();
    loopEnd = sampleLength;
}

StreamingSamplerSound::StreamingSamplerSound (VorcMonolithInfo::Ptr monolith, int channelIndex, int sampleIndex, StreamingSamplerSoundPool* pool)
    : fileReader (*this, monolith, channelIndex, sampleIndex, pool)
{
    fileReader.checkFileReference();
    sampleLength = getLengthInSamples();
    loopEnd = sampleLength;
}

StreamingSamplerSound::~StreamingSamplerSound()
{
    // Runs while the members still exist. The file reader is destroyed after this and may call the
    // pool once more to return its handle.
    if (auto* p = fileReader.getPool())
        p->soundDeleted (this);
}

// Purging only sets a flag, so a purged sound counts as 0 here whatever its buffers hold. The loop
// crossfade buffer is not part of the count.
juce::int64 StreamingSamplerSound::getMemoryUsage() const noexcept
{
    if (isMissing() || isPurged())
        return 0;

    return getPreloadMemory() + (juce::int64) releaseBuffer.getNumSamples() * releaseBuffer.getNumChannels() * (juce::int64) sizeof (float);
}

juce::int64 StreamingSamplerSound::getPreloadMemory() const noexcept
{
    if (isMissing() || isPurged())
        return 0;

    // Two channels per sample position: 2048 positions take 8192 bytes as 16-bit integers and
    // 16384 as floats.
    return (juce::int64) preloadLength.load() * 2 * (isPreload16Bit() ? (juce::int64) sizeof (std::int16_t) : (juce::int64) sizeof (float));
}

juce::int64 StreamingSamplerSound::getPreloadBytesFor (int preloadSizeToUse) const noexcept
{
    if (preloadSizeToUse == 0 || isMissing() || isPurged())
        return 0;

    // The samples loadPreloadBuffer reads, in the bytes getMemoryUsage counts for them.
    const auto length = sampleLength;
    // Follows the size rule of loadPreloadBuffer, and the two have to change together or the
    // memory gate sees a wrong figure. With a size of 4096, a modulation of 1000 and a length of
    // 100000, 5096 positions are wanted: 40768 bytes as float, 20384 as 16-bit.
    const auto wanted = (preloadSizeToUse < 0 || reversed) ? length
                                                           : juce::jmin (length, juce::jmax ((juce::int64) minimumPreloadSize, (juce::int64) preloadSizeToUse + sampleStartModulation));
    const bool keep16Bit = fileReader.isMonolith() && fileReader.getBitsPerSample() == 16 && ! reversed;
    return juce::jmax ((juce::int64) 0, wanted) * 2 * (keep16Bit ? (juce::int64) sizeof (std::int16_t) : (juce::int64) sizeof (float));
}

//==============================================================================
void StreamingSamplerSound::setSampleStart (juce::int64 newStart)
{
    // Limited by the file only, not by the sample end. The length, loop and buffers follow when
    // recomputeSampleRange runs.
    sampleStart = juce::jlimit ((juce::int64) 0, getLengthInSamples(), newStart);
}

void StreamingSamplerSound::setSampleEnd (juce::int64 newEnd)
{
    // Any negative value is stored as -1, so the end keeps following the file length.
    sampleEnd = newEnd < 0 ? -1 : juce::jmin (newEnd, getLengthInSamples());
}

void StreamingSamplerSound::setSampleStartModulation (int numSamples)
{
    const juce::ScopedLock sl (lock);
    // The limit is the length from the last recomputeSampleRange, which also lowers the modulation
    // again if the range shrinks.
    sampleStartModulation = juce::jlimit (0, (int) juce::jmin (sampleLength, (juce::int64) std::numeric_limits<int>::max()), numSamples);
}

void StreamingSamplerSound::setLoopEnabled (bool shouldLoop)
{
    loopEnabled = shouldLoop;
    clampLoopToRange();
}

void StreamingSamplerSound::setLoopStart (juce::int64 newLoopStart)
{
    // A start beyond the current loop end pushes that end up to it, giving an empty loop until a
    // later end is set. Setting the start before the end therefore avoids an end being clamped
    // against an old start.
    loopStart = newLoopStart;
    clampLoopToRange();
}

void StreamingSamplerSound::setLoopEnd (juce::int64 newLoopEnd)
{
    loopEnd = newLoopEnd;
    clampLoopToRange();
}

void StreamingSamplerSound::setLoopCrossfade (int numSamples)
{
    loopCrossfade = juce::jmax (0, numSamples);
}

void StreamingSamplerSound::clampLoopToRange() noexcept
{
    // The start is settled first because it is the lower limit for the end. With a range of [1000,
    // 5000), a loop of 200 to 9000 becomes 1000 to 5000. The inner jmax keeps the limits in order
    // when the sample end lies before the sample start, as it can between the setters and
    // recomputeSampleRange.
    const auto end = getSampleEnd();
    loopStart = juce::jlimit (sampleStart, juce::jmax (sampleStart, end), loopStart);
    loopEnd = juce::jlimit (loopStart, juce::jmax (loopStart, end), loopEnd);
}

void StreamingSamplerSound::setCrossfadeGamma (float gamma)
{
    if (! std::isfinite (gamma))
        return;

    // The value is stored as given; rebuildLoopBuffer limits it to 0.125 to 8 when it applies the
    // curve.
    const bool changed = gamma != crossfadeGamma;
    crossfadeGamma = gamma;

    if (changed && loopCrossfade > 0)
        rebuildLoopBuffer();
}

void StreamingSamplerSound::setReleaseStart (juce::int64 newReleaseStart)
{
    // The requested position is kept apart from the one in use, so each zero-crossing search
    // begins at the same place instead of drifting on from the previous result.
    requestedReleaseStart = newReleaseStart <= 0 ? 0 : juce::jlimit ((juce::int64) 0, getSampleEnd(), newReleaseStart);
    releaseStart.store (requestedReleaseStart);

    if (! delayPreloadInitialisation)
        loadReleaseBuffer();
}

void StreamingSamplerSound::setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options)
{
    releaseStartOptions = options;

    StreamingHelpers::ReleaseStartOptions values;
    values.useAscendingZeroCrossing = false;

    if (options != nullptr)
        values = options->options;

    // The float values are tested with isfinite first, because a NaN passes through jlimit
    // unchanged. NaN and infinities take the fallback, not a limit.
    releaseFadeTime.store (juce::jlimit (0, 44100, values.releaseFadeTime));
    releaseFadeGamma.store (std::isfinite (values.fadeGamma) ? juce::jlimit (StreamingHelpers::ReleaseStartOptions::minFadeGamma,
                                                                              StreamingHelpers::ReleaseStartOptions::maxFadeGamma, values.fadeGamma)
                                                             : 1.0f);
    gainMatchingMode.store (values.gainMatchingMode);
    peakSmoothing.store (std::isfinite (values.peakSmoothing) ? juce::jlimit (0.0f, 1.0f, values.peakSmoothing) : 0.96f);
    releaseAtZeroCrossing = values.useAscendingZeroCrossing;

    if (! delayPreloadInitialisation)
        loadReleaseBuffer();
}

void StreamingSamplerSound::recomputeSampleRange()
{
    // The order matters: the start is fitted to the end, the length follows from both, and the
    // modulation, loop and release start are then fitted to that range. A start of 5000 with an
    // end of 3000 becomes 3000, with length 0.
    const auto end = getSampleEnd();
    sampleStart = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, end), sampleStart);
    sampleLength = juce::jmax ((juce::int64) 0, end - sampleStart);
    sampleStartModulation = (int) juce::jmin ((juce::int64) sampleStartModulation, sampleLength);
    clampLoopToRange();

    // A request of 0 means no release start, so it is not pulled up to the sample start.
    if (requestedReleaseStart > 0)
        requestedReleaseStart = juce::jlimit (sampleStart, end, requestedReleaseStart);

    releaseStart.store (requestedReleaseStart);

    // Forced, because the preload size itself has not changed and setPreloadSize would otherwise
    // return early with audio from the old range.
    if (! delayPreloadInitialisation)
        setPreloadSize (preloadSize, true);
}

//==============================================================================
StreamingSamplerSound::Settings StreamingSamplerSound::getSettings() const noexcept
{
    // The order must match the Settings tuple; neighbouring members share types, so a swap would
    // still compile. A setting that shapes the buffers has to be listed, or
    // finishDeferredInitialisation may skip a needed rebuild. The fade time is here because the
    // release peak is measured over it.
    return { sampleStart, sampleEnd, sampleStartModulation, loopEnabled, loopStart, loopEnd, loopCrossfade, crossfadeGamma,
             requestedReleaseStart, preloadSize, reversed, releaseAtZeroCrossing, releaseFadeTime.load() };
}

void StreamingSamplerSound::setDelayPreloadInitialisation (bool shouldDelay) noexcept
{
    // Repeated calls during one delay keep the first snapshot, so the later comparison covers all
    // changes since the delay began.
    if (shouldDelay && ! delayPreloadInitialisation)
        settingsBeforeDelay = getSettings();

    delayPreloadInitialisation = shouldDelay;
}

void StreamingSamplerSound::finishDeferredInitialisation()
{
    if (! delayPreloadInitialisation)
        return;

    // Cleared before the rebuild, since setPreloadSize and rebuildLoopBuffer do no loading while
    // the flag is set.
    delayPreloadInitialisation = false;

    // The initialised flag is set by the first undelayed setPreloadSize, so a sound that has never
    // been loaded goes on even when its settings are unchanged.
    if (initialised && getSettings() == settingsBeforeDelay)
        return;

    recomputeSampleRange();
    rebuildLoopBuffer();
}

void StreamingSamplerSound::setPreloadSize (int newPreloadSize, bool forceReload)
{
    if (delayPreloadInitialisation)
    {
        preloadSize = newPreloadSize;
        return;
    }

    // setReversed changes only a flag, so a differing direction counts as a reason to reload at
    // the same size.
    if (! forceReload && newPreloadSize == preloadSize && loadedReversed == reversed)
        return;

    // Every way a preload grows comes here: the pool's memory gate sees the bytes first.
    if (auto* p = fileReader.getPool())
    {
        // The gate is asked only about the added bytes. Going from 4096 to 8192 float positions
        // asks for 32768; a smaller or equal preload is not put to it. A refusal throws before any
        // member has changed.
        const auto growth = getPreloadBytesFor (newPreloadSize) - getPreloadMemory();
        const auto refusal = growth > 0 ? p->refusePreloadGrowth (growth) : juce::String();

        if (refusal.isNotEmpty())
            throw LoadingError { fileReader.getFileName (true), refusal };
    }

    preloadSize = newPreloadSize;
    initialised = true;
    loadPreloadBuffer();
    loadReleaseBuffer();
    rebuildLoopBuffer();
}

void StreamingSamplerSound::loadPreloadBuffer()
{
    // The file is read into a local buffer without the sound's lock, so a throw on the way leaves
    // the held preload untouched.
    juce::AudioBuffer<float> next (2, 0);
    bool entire = false;

    if (preloadSize != 0 && ! isMissing())
    {
        const auto length = sampleLength;
        auto wanted = (preloadSize < 0 || reversed) ? length
                                                    : juce::jmax ((juce::int64) minimumPreloadSize, (juce::int64) preloadSize + sampleStartModulation);

        // A size of 1000 without modulation is raised to 2048: a length of 3000 is then held in
        // part, while a length of 2000 is held whole. A zero-length range also counts as entirely
        // loaded.
        if (wanted >= length)
        {
            wanted = length;
            entire = true;
        }

        // Checked while the count is still 64-bit, before the casts to int below.
        if (wanted > streaming_sound_detail::maxBufferSamples)
            throw LoadingError { fileReader.getFileName (true), "the sample is too long to hold in memory" };

        next.setSize (2, (int) wanted);

        if (! fileReader.readFromDisk (next, 0, (int) wanted, sampleStart))
            throw LoadingError { fileReader.getFileName (true), fileReader.getErrorText() };

        // Index 0 now holds the last sample of the range, which agrees with getFilePosition for
        // reversed sounds.
        if (reversed)
            next.reverse (0, (int) wanted);
    }

    // A 16-bit monolith section keeps its integers: a 16-bit reader's floats are v / 32768
    // exactly, so they come back unchanged.
    const bool keep16Bit = next.getNumSamples() > 0 && fileReader.isMonolith() && fileReader.getBitsPerSample() == 16 && ! reversed;
    juce::HeapBlock<std::int16_t> next16;

    if (keep16Bit)
    {
        const auto n = next.getNumSamples();
        // Channel 1 starts n values after channel 0; copyPreload depends on this layout.
        next16.malloc ((size_t) n * 2);

        for (int c = 0; c < 2; ++c)
        {
            const auto* src = next.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                next16[(size_t) c * (size_t) n + (size_t) i] = (std::int16_t) juce::jlimit (-32768, 32767, (int) std::lround (src[i] * 32768.0f));
        }
    }

    // Taken before the float buffer is emptied, since the 16-bit case still needs the count.
    const auto length = next.getNumSamples();

    if (keep16Bit)
        next.setSize (2, 0);

    // Buffer, format flag and length change together. The locals were declared before the lock, so
    // the old memory is freed after the lock is released.
    const juce::ScopedLock sl (lock);
    std::swap (preloadBuffer, next);
    std::swap (preload16, next16);
    preload16Bit.store (keep16Bit);
    preloadLength.store (length);
    entireSampleLoaded = entire;
    loadedReversed = reversed;
}

void StreamingSamplerSound::copyPreload (juce::AudioBuffer<float>& dest, int destStart, int offset, int numSamples) const noexcept
{
    if (! isPreload16Bit())
    {
        streaming_sound_detail::copyChannels (dest, destStart, preloadBuffer, offset, numSamples);
        return;
    }

    // The preload length is also the distance between the two channels. Nothing is range-checked,
    // so the caller keeps offset + numSamples within getPreloadLength.
    const auto n = (size_t) preloadLength.load();
    constexpr float scale = 1.0f / 32768.0f;

    for (int c = 0; c < 2; ++c)
    {
        const auto* src = preload16.get() + (size_t) c * n + (size_t) offset;
        auto* d = dest.getWritePointer (c, destStart);

        for (int i = 0; i < numSamples; ++i)
            d[i] = (float) src[i] * scale;
    }
}

void StreamingSamplerSound::loadReleaseBuffer()
{
    juce::AudioBuffer<float> next (2, 0);
    auto start = requestedReleaseStart;

    // In these cases the empty buffer still goes through the swap below, which drops earlier
    // release audio.
    if (start > 0 && preloadSize != 0 && ! isMissing() && ! reversed)
    {
        const auto end = getSampleEnd();
        const auto available = juce::jmax ((juce::int64) 0, end - start);
        // A preload size of -1 takes all that is left up to the buffer limit; other sizes are
        // raised to at least 2048 and cut to what is left. Start modulation is not added here.
        const auto wanted = (int) juce::jmin (available, (juce::int64) juce::jmax (minimumPreloadSize, preloadSize < 0 ? (int) juce::jmin (available, streaming_sound_detail::maxBufferSamples) : preloadSize));

        if (wanted > 0 && releaseAtZeroCrossing)
        {
            juce::AudioBuffer<float> window (2, (int) juce::jmin ((juce::int64) zeroCrossingSearchLength, available));
            fileReader.readFromDisk (window, 0, window.getNumSamples(), start);
            const auto* x = window.getReadPointer (0);

            for (int i = 1; i < window.getNumSamples(); ++i)
            {
                // Values of -0.2, -0.1 and 0.05 match at i = 2, so the release starts two samples
                // later. Without a match the start stays where it is.
                if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                {
                    start += i;
                    break;
                }
            }
        }

        // The start may have moved, so the length is cut again: with 2100 samples left and 2048
        // wanted, a move of 100 leaves 2000.
        const auto length = (int) juce::jmin ((juce::int64) wanted, end - start);

        if (length > 0)
        {
            next.setSize (2, length);
            fileReader.readFromDisk (next, 0, length, start);
        }
    }

    // The peak covers the fade time, but at least 64 samples and no more than the buffer holds. An
    // empty buffer gives 0.
    const auto peakLength = juce::jmin (next.getNumSamples(), juce::jmax (64, releaseFadeTime.load()));
    const auto peak = peakLength > 0 ? juce::jmax (next.getMagnitude (0, 0, peakLength), next.getMagnitude (1, 0, peakLength)) : 0.0f;

    // Start and buffer are published together because readRelease uses its offset from
    // releaseStart as the index into this buffer.
    const juce::ScopedLock sl (lock);
    std::swap (releaseBuffer, next);
    releaseStart.store (start);
    releasePeak.store (peak);
}

void StreamingSamplerSound::rebuildLoopBuffer()
{
    if (delayPreloadInitialisation)
        return;

    juce::AudioBuffer<float> next (2, 0);
    juce::int64 nextStart = loopEnd;

    // The fade mixes in audio from before the loop start, so it can be no longer than what lies
    // between sample start and loop start, nor longer than the loop. With a sample start of 0, a
    // loop of 1000 to 5000 and a crossfade of 2000, it is cut to 1000.
    const auto xf = (int) juce::jmin ((juce::int64) loopCrossfade, loopStart - sampleStart, loopEnd - loopStart);

    if (isLooping() && xf > 0 && ! isMissing())
    {
        juce::AudioBuffer<float> before (2, xf);
        next.setSize (2, xf);
        nextStart = loopEnd - xf;
        fileReader.readFromDisk (next, 0, xf, nextStart);
        fileReader.readFromDisk (before, 0, xf, loopStart - xf);

        const auto gamma = juce::jlimit (0.125f, 8.0f, crossfadeGamma);

        for (int i = 0; i < xf; ++i)
        {
            // With xf = 4 and gamma 1 the weights are 0, 0.25, 0.5 and 0.75. The mix moves towards
            // the audio leading up to loopStart, so the jump from loopEnd back to loopStart
            // continues that audio.
            const auto fadeIn = std::pow ((float) i / (float) xf, gamma);

            for (int c = 0; c < 2; ++c)
                next.setSample (c, i, next.getSample (c, i) * (1.0f - fadeIn) + before.getSample (c, i) * fadeIn);
        }
    }

    const juce::ScopedLock sl (lock);
    std::swap (loopBuffer, next);
    loopBufferStart = nextStart;
}

//==============================================================================
int StreamingSamplerSound::getHeadLength() const noexcept
{
    auto head = juce::jmin ((juce::int64) preloadLength.load(), sampleLength);

    // Past the crossfade start the preload holds the unfaded samples, so the head stops there.
    // With a preload of 8192, a sample start of 0, a loop end of 6000 and a crossfade of 500, the
    // head is 5500.
    if (isLooping())
        head = juce::jmin (head, (loopBuffer.getNumSamples() > 0 ? loopBufferStart : loopEnd) - sampleStart);

    return (int) juce::jmax ((juce::int64) 0, head);
}

juce::int64 StreamingSamplerSound::getFilePosition (juce::int64 logical) const noexcept
{
    if (reversed)
        return getSampleEnd() - 1 - logical;

    auto p = sampleStart + logical;

    // With a sample start of 0 and a loop of 1000 to 5000, logical 5200 becomes 1000 + 4200 % 4000
    // = 1200. isLooping guarantees a loop length above 0, so the division is defined.
    if (isLooping() && p >= loopEnd)
        p = loopStart + (p - loopStart) % (loopEnd - loopStart);

    return p;
}

void StreamingSamplerSound::copyFromFile (juce::AudioBuffer<float>& dest, int destStart, juce::int64 filePosition, int numSamples)
{
    using streaming_sound_detail::copyChannels;

    const auto preloadEnd = sampleStart + preloadLength.load();
    const bool useLoopBuffer = isLooping() && loopBuffer.getNumSamples() > 0;

    // Each pass serves one run from one source. With a preload up to 4096 and a crossfade from
    // 5500 to 6000, reading 1600 samples from 4000 takes 96 from the preload, 1404 from disk and
    // 100 from the crossfade.
    while (numSamples > 0)
    {
        int run = numSamples;

        // Tested before the preload, which may cover the same positions with unfaded audio.
        if (useLoopBuffer && filePosition >= loopBufferStart && filePosition < loopEnd)
        {
            run = (int) juce::jmin ((juce::int64) run, loopEnd - filePosition);
            copyChannels (dest, destStart, loopBuffer, (int) (filePosition - loopBufferStart), run);
        }
        else
        {
            if (useLoopBuffer && filePosition < loopBufferStart)
                run = (int) juce::jmin ((juce::int64) run, loopBufferStart - filePosition);

            if (filePosition >= sampleStart && filePosition < preloadEnd)
            {
                run = (int) juce::jmin ((juce::int64) run, preloadEnd - filePosition);
                copyPreload (dest, destStart, (int) (filePosition - sampleStart), run);
            }
            else
            {
                if (filePosition < preloadEnd && filePosition < sampleStart)
                    run = (int) juce::jmin ((juce::int64) run, sampleStart - filePosition);

                fileReader.readFromDisk (dest, destStart, run, filePosition);
            }
        }

        destStart += run;
        filePosition += run;
        numSamples -= run;
    }
}

void StreamingSamplerSound::readLogical (juce::AudioBuffer<float>& dest, int destStart, juce::int64 logicalStart, int numSamples)
{
    while (numSamples > 0)
    {
        // Positions before the sample start are silent; the loop then carries on from logical 0
        // with what remains.
        if (logicalStart < 0)
        {
            const auto run = (int) juce::jmin ((juce::int64) numSamples, -logicalStart);

            for (int c = 0; c < 2; ++c)
                dest.clear (c, destStart, run);

            destStart += run;
            logicalStart += run;
            numSamples -= run;
            continue;
        }

        if (! isLooping() && logicalStart >= sampleLength)
        {
            for (int c = 0; c < 2; ++c)
                dest.clear (c, destStart, numSamples);

            return;
        }

        int run = numSamples;

        if (reversed)
        {
            // A reversed sound is held whole in memory.
            run = (int) juce::jmin ((juce::int64) run, sampleLength - logicalStart);
            // The preload can be shorter than the range, for example when it was never loaded; the
            // remainder is cleared instead of read from disk.
            const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) run, (juce::int64) preloadLength.load() - logicalStart);

            if (available > 0)
                copyPreload (dest, destStart, (int) logicalStart, available);

            for (int c = 0; c < 2 && available < run; ++c)
                dest.clear (c, destStart + available, run - available);
        }
        else
        {
            const auto filePosition = getFilePosition (logicalStart);
            // A run stops at the loop end, and the next pass wraps through getFilePosition. For a
            // loop of 1000 to 5000 with sample start 0, 300 samples from 4900 become 100 up to
            // 5000 and 200 from 1000. The minimum run of 1 keeps the outer loop moving.
            const auto runEnd = isLooping() ? (filePosition < loopEnd ? loopEnd : getSampleEnd()) : getSampleEnd();
            run = (int) juce::jmin ((juce::int64) run, juce::jmax ((juce::int64) 1, runEnd - filePosition));
            copyFromFile (dest, destStart, filePosition, run);
        }

        destStart += run;
        logicalStart += run;
        numSamples -= run;
    }
}

void StreamingSamplerSound::readRelease (juce::AudioBuffer<float>& dest, int destStart, juce::int64 offset, int numSamples)
{
    const auto end = getSampleEnd();

    while (numSamples > 0)
    {
        const auto filePosition = releaseStart.load() + offset;

        // A negative offset silences the whole request, unlike readLogical, which clears only the
        // part before 0.
        if (filePosition >= end || offset < 0)
        {
            for (int c = 0; c < 2; ++c)
                dest.clear (c, destStart, numSamples);

            return;
        }

        int run = (int) juce::jmin ((juce::int64) numSamples, end - filePosition);

        // The release ignores the loop: it runs from the buffer on to disk at the following file
        // position until the sample end.
        if (offset < releaseBuffer.getNumSamples())
        {
            run = (int) juce::jmin ((juce::int64) run, (juce::int64) releaseBuffer.getNumSamples() - offset);
            streaming_sound_detail::copyChannels (dest, destStart, releaseBuffer, (int) offset, run);
        }
        else
        {
            fileReader.readFromDisk (dest, destStart, run, filePosition);
        }

        destStart += run;
        offset += run;
        numSamples -= run;
    }
}

} // namespace quor
