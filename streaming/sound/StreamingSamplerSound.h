#pragma once

#include "streaming/monolith/VorcMonolithInfo.h"
#include "streaming/sound/StreamingHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <tuple>

namespace quor
{

class StreamingSamplerSoundPool;

/** One microphone position of a sample: a file, the range of it that plays, its loop, its
    release start, and the first samples of that range held in memory (the preload buffer).
    Voices play the preload at once and stream the rest (SampleLoader); a sound whose whole
    range fits the preload is played from memory only.

    Positions are in samples of the file. The sample range is [sampleStart, sampleEnd); an
    end of -1 means the end of the file. Logical positions (what a voice counts from the
    sample start) map to file positions through getFilePosition: past the loop end they wrap
    into the loop.

    Audio data is held as two channels (a mono file is read into both): float, except the
    preload of a 16-bit monolith section, which keeps its 16-bit integers (half the memory;
    copyPreload turns them into the floats a file reader would give, exactly).

    A sound is either a file or one section of a monolith (one sample's position in a
    map's monolith files, see VorcMonolithInfo); the two read alike through the file reader.

    Thread contract:
    - The setters (range, loop, preload, purge, reverse, release start) run on the loading or
      message thread while no voice plays the sound (the sampler runs them through the
      kill-state handler); the preload buffer is swapped under the sound's lock.
    - Voices read the preload, loop and release buffers and the range fields on the audio
      thread without a lock: nothing changes them while a voice plays.
    - The file reader serialises its reads with its own lock (the loading thread refills
      voices while the message thread may preload); the audio thread reads from disk only in
      the loaders' synchronous (offline) mode.
*/
class StreamingSamplerSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamingSamplerSound>;

    static constexpr int minimumPreloadSize = 2048;

    /** Thrown by setPreloadSize when the audio cannot be read, or when the pool's memory
        gate refuses the bytes a larger preload would add (StreamingSamplerSoundPool::
        refusePreloadGrowth): the sound then keeps its preload and its preload size. */
    struct LoadingError
    {
        juce::String fileName;
        juce::String errorDescription;
    };

    /** Opens, reads and closes the sound's file (or monolith section). The reader is opened
        on first use and kept until closeFileHandles. */
    class FileReader
    {
    public:
        FileReader (StreamingSamplerSound& owner, const juce::File& file, StreamingSamplerSoundPool* pool);

        /** Over a monolith section: the sample's position in the monolith's files. */
        FileReader (StreamingSamplerSound& owner, VorcMonolithInfo::Ptr monolith, int channelIndex, int sampleIndex,
                    StreamingSamplerSoundPool* pool);
        ~FileReader();

        /** The file's path or name; for a monolith section the name the sample map stores
            (full) or its last path element. */
        juce::String getFileName (bool getFullPath) const;

        bool isMonolith() const noexcept { return monolith != nullptr; }
        VorcMonolithInfo* getMonolith() const noexcept { return monolith.get(); }
        int getMonolithChannel() const noexcept { return monolithChannel; }
        int getMonolithSample() const noexcept { return monolithSample; }
        const juce::File& getFile() const noexcept { return file; }
        StreamingSamplerSoundPool* getPool() const noexcept { return pool; }

        /** Re-checks the file: missing when it does not exist as a file or cannot be read. */
        void checkFileReference();

        bool isMissing() const noexcept { return missing.load(); }
        juce::String getErrorText() const;

        /** A new reader of the file, owned by the caller (none when it cannot be read). */
        std::unique_ptr<juce::AudioFormatReader> createReader() const;

        /** createReader, with the reason a file gives no reader (its chunks refused, or no
            format reads it). */
        std::unique_ptr<juce::AudioFormatReader> createReader (juce::String& problem) const;

        /** Reads file samples [filePosition, filePosition + numSamples) into two channels of
            the buffer from destStart; what lies outside the file, or what cannot be read,
            becomes silence. False when nothing could be read. */
        bool readFromDisk (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 filePosition);

        void closeFileHandles();

        juce::int64 getLengthInSamples() const noexcept { return lengthInSamples.load(); }
        double getSampleRate() const noexcept { return sampleRate.load(); }
        int getBitsPerSample() const noexcept { return bitsPerSample.load(); }

    private:
        bool openIfNeeded();

        StreamingSamplerSound& sound;
        const juce::File file;
        StreamingSamplerSoundPool* pool;
        const VorcMonolithInfo::Ptr monolith;
        const int monolithChannel = 0, monolithSample = 0;
        mutable juce::CriticalSection readLock;
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> readBuffer { 2, 0 };
        std::atomic<bool> missing { false };
        juce::String errorText;
        std::atomic<juce::int64> lengthInSamples { 0 };
        std::atomic<double> sampleRate { 0.0 };
        std::atomic<int> bitsPerSample { 0 };
    };

    /** Builds the sound over a file; the pool provides the formats (none: the basic formats
        and the engine's lossless one). The file's length and rate are read at once; the
        preload is empty until setPreloadSize. */
    StreamingSamplerSound (const juce::File& file, StreamingSamplerSoundPool* pool);

    /** Builds the sound over one position (channelIndex) of one sample (sampleIndex) of a
        monolith; the section's length and rate are read at once. */
    StreamingSamplerSound (VorcMonolithInfo::Ptr monolith, int channelIndex, int sampleIndex, StreamingSamplerSoundPool* pool);
    ~StreamingSamplerSound() override;

    //==============================================================================
    // Range, loop and release start (see the thread contract)

    void setSampleStart (juce::int64 newStart);
    void setSampleEnd (juce::int64 newEnd);
    void setSampleStartModulation (int numSamples);
    void setLoopEnabled (bool shouldLoop);
    void setLoopStart (juce::int64 newLoopStart);
    void setLoopEnd (juce::int64 newLoopEnd);
    void setLoopCrossfade (int numSamples);

    /** Stores the gamma; rebuilds the loop crossfade when it changed and a crossfade is set. */
    void setCrossfadeGamma (float gamma);

    /** 0 or less means none; clamped to the sample range. Reloads the release buffer. With
        the options' ascending zero crossing on, the release starts at the first sample of
        channel 0 within the next zeroCrossingSearchLength samples that is not negative
        after a negative one (at the given position when there is none). */
    void setReleaseStart (juce::int64 newReleaseStart);

    /** Keeps the options (none: the defaults of the record with the zero crossing off), copies
        the values the voices read and recomputes the release start. */
    void setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options);

    static constexpr int zeroCrossingSearchLength = 4096;

    /** length = end - start (at least 0); the preload buffer is reloaded. */
    void recomputeSampleRange();

    /** Rebuilds the loop crossfade buffer; skipped while initialisation is deferred. */
    void rebuildLoopBuffer();

    /** 0 drops the buffer; otherwise size + the start-modulation length, at least 2048
        samples; -1, or a size that reaches the sample length, holds the whole sample.
        While initialisation is deferred only the size is stored. Throws LoadingError when
        the file cannot be read. */
    void setPreloadSize (int newPreloadSize, bool forceReload = false);

    /** While delayed, the setters only store their values (a sampler sound applies all its
        properties at once). */
    void setDelayPreloadInitialisation (bool shouldDelay) noexcept;
    bool isPreloadInitialisationDelayed() const noexcept { return delayPreloadInitialisation; }

    /** Ends the delay: the range, preload and loop buffers are rebuilt, unless the sound was
        built before and no setting changed meanwhile (a sound shared by many sampler sounds
        with the same settings is read once). */
    void finishDeferredInitialisation();

    void setPurged (bool shouldBePurged) noexcept { purged.store (shouldBePurged); }

    /** Reversed sounds hold their whole range reversed in memory; the next preload applies it. */
    void setReversed (bool shouldBeReversed) noexcept { reversed = shouldBeReversed; }

    void checkFileReference() { fileReader.checkFileReference(); }

    //==============================================================================
    // Reading (any thread; see the thread contract)

    juce::int64 getSampleStart() const noexcept { return sampleStart; }
    juce::int64 getSampleEnd() const noexcept { return sampleEnd < 0 ? getLengthInSamples() : sampleEnd; }
    juce::int64 getSampleLength() const noexcept { return sampleLength; }
    int getSampleStartModulation() const noexcept { return sampleStartModulation; }
    bool isLoopEnabled() const noexcept { return loopEnabled; }
    juce::int64 getLoopStart() const noexcept { return loopStart; }
    juce::int64 getLoopEnd() const noexcept { return loopEnd; }
    int getLoopCrossfade() const noexcept { return loopCrossfade; }
    float getCrossfadeGamma() const noexcept { return crossfadeGamma; }
    /** The release start in use (after the zero-crossing search). */
    juce::int64 getReleaseStart() const noexcept { return releaseStart.load(); }
    bool hasReleaseStart() const noexcept { return releaseStart.load() > 0; }

    /** The values of the release-start options the voices read (any thread). */
    int getReleaseFadeTime() const noexcept { return releaseFadeTime.load(); }
    float getReleaseFadeGamma() const noexcept { return releaseFadeGamma.load(); }
    int getGainMatchingMode() const noexcept { return gainMatchingMode.load(); }
    float getPeakSmoothing() const noexcept { return peakSmoothing.load(); }

    /** The largest absolute sample of the release buffer's first fade time (at least 64
        samples): what a voice matches its playing level to. */
    float getReleasePeak() const noexcept { return releasePeak.load(); }
    StreamingHelpers::SharedReleaseStartOptions::Ptr getReleaseStartOptions() const { return releaseStartOptions; }
    int getPreloadSize() const noexcept { return preloadSize; }
    bool isEntireSampleLoaded() const noexcept { return entireSampleLoaded; }
    bool isPurged() const noexcept { return purged.load(); }
    bool isMissing() const noexcept { return fileReader.isMissing(); }
    bool isMonolith() const noexcept { return fileReader.isMonolith(); }
    bool isReversed() const noexcept { return reversed; }

    /** Whether the sound plays its loop: the flag is on and the loop has a length. */
    bool isLooping() const noexcept { return loopEnabled && loopEnd > loopStart && ! reversed; }

    /** The length of the file in samples. */
    juce::int64 getLengthInSamples() const noexcept { return fileReader.getLengthInSamples(); }

    /** The file's rate (0 when it cannot be read). */
    double getSampleRate() const noexcept { return fileReader.getSampleRate(); }

    /** Bytes of the preload and release buffers; 0 for a missing or purged sound. */
    juce::int64 getMemoryUsage() const noexcept;

    /** Bytes of the preload buffer alone, in getMemoryUsage's count. */
    juce::int64 getPreloadMemory() const noexcept;

    /** The bytes the preload buffer would hold at the preload size (as setPreloadSize would
        load it now), so a loader can refuse a load before it allocates. */
    juce::int64 getPreloadBytesFor (int preloadSizeToUse) const noexcept;

    /** The logical samples from 0 that a voice reads straight from the preload buffer:
        the preload, cut where the loop's crossfade or the sample end begins. */
    int getHeadLength() const noexcept;

    /** Samples held in the preload buffer (from the sample start); any thread (a voice asks
        whether to wait for a lazy load while the loading thread fills the buffer). */
    int getPreloadLength() const noexcept { return preloadLength.load(); }

    /** The float preload; empty while the preload is held as 16-bit (isPreload16Bit). */
    const juce::AudioBuffer<float>& getPreloadBuffer() const noexcept { return preloadBuffer; }

    /** Whether the preload keeps 16-bit integers (a 16-bit monolith section, not reversed):
        voices then copy it (copyPreload) instead of reading it in place. */
    bool isPreload16Bit() const noexcept { return preload16Bit.load(); }

    /** Copies preload samples [offset, offset + numSamples) into two channels of dest as
        float, whichever way they are held (audio thread; no allocation). */
    void copyPreload (juce::AudioBuffer<float>& dest, int destStart, int offset, int numSamples) const noexcept;

    /** Samples held in the release buffer (from the release start). */
    const juce::AudioBuffer<float>& getReleaseBuffer() const noexcept { return releaseBuffer; }

    FileReader& getFileReader() noexcept { return fileReader; }
    const FileReader& getFileReader() const noexcept { return fileReader; }

    juce::CriticalSection& getSampleLock() noexcept { return lock; }

    /** A new reader of the file (the caller owns it), or none. */
    std::unique_ptr<juce::AudioFormatReader> createReaderForAudio() const { return fileReader.createReader(); }

    /** The file position a voice reaches after `logical` samples from the sample start. */
    juce::int64 getFilePosition (juce::int64 logical) const noexcept;

    /** Copies logical samples [logicalStart, + numSamples) into the buffer (two channels)
        from memory where the sound holds them (preload, loop crossfade) and from disk for
        the rest; beyond the sample end it writes silence. Loading thread (or offline). */
    void readLogical (juce::AudioBuffer<float>& dest, int destStart, juce::int64 logicalStart, int numSamples);

    /** The same for a release segment: file samples from the release start on. */
    void readRelease (juce::AudioBuffer<float>& dest, int destStart, juce::int64 offsetFromReleaseStart, int numSamples);

private:
    using Settings = std::tuple<juce::int64, juce::int64, int, bool, juce::int64, juce::int64, int, float, juce::int64, int, bool, bool, int>;
    Settings getSettings() const noexcept;

    void loadPreloadBuffer();
    void loadReleaseBuffer();
    void clampLoopToRange() noexcept;
    void copyFromFile (juce::AudioBuffer<float>& dest, int destStart, juce::int64 filePosition, int numSamples);

    FileReader fileReader;
    juce::CriticalSection lock;

    juce::int64 sampleStart = 0;
    juce::int64 sampleEnd = -1;
    juce::int64 sampleLength = 0;
    int sampleStartModulation = 0;
    bool loopEnabled = false;
    juce::int64 loopStart = 0;
    juce::int64 loopEnd = 0;
    int loopCrossfade = 0;
    float crossfadeGamma = 1.0f;
    juce::int64 requestedReleaseStart = 0;
    std::atomic<juce::int64> releaseStart { 0 };
    std::atomic<int> releaseFadeTime { 0 };
    std::atomic<float> releaseFadeGamma { 1.0f };
    std::atomic<int> gainMatchingMode { 0 };
    std::atomic<float> peakSmoothing { 0.96f };
    std::atomic<float> releasePeak { 0.0f };
    std::atomic<int> preloadLength { 0 };
    bool releaseAtZeroCrossing = false;
    int preloadSize = 0;
    bool entireSampleLoaded = false;
    std::atomic<bool> purged { false };
    bool reversed = false;
    bool loadedReversed = false;
    bool delayPreloadInitialisation = false;
    bool initialised = false;
    Settings settingsBeforeDelay;

    StreamingHelpers::SharedReleaseStartOptions::Ptr releaseStartOptions;

    juce::AudioBuffer<float> preloadBuffer { 2, 0 };
    juce::HeapBlock<std::int16_t> preload16; // channel 0 then channel 1, preloadLength each
    std::atomic<bool> preload16Bit { false };
    juce::AudioBuffer<float> releaseBuffer { 2, 0 };

    /** The crossfaded samples of file positions [loopEnd - loopCrossfade, loopEnd). */
    juce::AudioBuffer<float> loopBuffer { 2, 0 };
    juce::int64 loopBufferStart = 0;

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerSound)
};

} // namespace quor
