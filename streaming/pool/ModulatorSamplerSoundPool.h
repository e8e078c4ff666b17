#pragma once

#include "compression/pools/PoolBase.h"
#include "streaming/pool/StreamingSamplerSoundPool.h"
#include "streaming/sound/StreamingSamplerSound.h"
#include "tools/events/SafeChangeBroadcaster.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace quor
{

/** The sample pool of a pool collection (the project's or an expansion's): every streaming
    sound that is loaded, so that sampler sounds playing the same file share one sound and one
    preload buffer. Entries are matched by the reference's hash and never keep a sound alive:
    the sampler sounds own their streaming sounds, and an entry whose sound died goes at the
    next cleaning (every 300 ms while one was requested).

    Thread contract:
    - A dying sound clears its entry under the entry lock; lookups take a counted reference
      under the same lock and skip sounds whose count already reached 0. (Sounds are shared
      and released on the loading thread; the check covers a release on another thread.)
    - Loading, lookups, removal and clearing run on the threads that build sampler sounds
      (the loading thread, or the message thread before audio runs); the entry list is
      guarded by the pool's own lock, so the cleaner on the message thread may rebuild it.
    - The monolith list is guarded by the entry lock too; monoliths are loaded and dropped
      on the threads that load sample maps.
    - requestCleanup may be called from any thread (sounds die on the loading thread).
    - The change messages follow SafeChangeBroadcaster (delivered on the message thread).
*/
class ModulatorSamplerSoundPool : public StreamingSamplerSoundPool,
                                  public SafeChangeBroadcaster,
                                  public PoolBase
{
public:
    static constexpr int cleanupIntervalMs = 300;

    ModulatorSamplerSoundPool (PoolHost& host, const FileHandlerBase& fileHandler);
    ~ModulatorSamplerSoundPool() override;

    //==============================================================================
    // Open file handles

    void increaseNumOpenFileHandles() override;
    void decreaseNumOpenFileHandles() override;

    //==============================================================================
    // PoolBase

    int getNumEntries() const override;
    PoolReference getReferenceOfEntry (int index) const override;
    void clearEntries() override;
    juce::var getAdditionalDataFor (const PoolReference&) const override { return {}; }
    juce::StringArray getTextDataOfEntry (int index) const override;
    void writeEntryToStream (juce::OutputStream&, const PoolReference&) override {}
    juce::Identifier getTypeIdentifier() const override { return "Samples"; }

    //==============================================================================
    // Entries

    /** The live, shareable sound of the reference when sharing is on, else none. */
    StreamingSamplerSound::Ptr getSampleFromPool (const PoolReference& reference) const;

    /** A sound added as not shareable is listed (memory, entries) but never handed to another
        sampler sound. */
    void addSound (const PoolReference& reference, StreamingSamplerSound* sound, bool shareable = true);
    void removeFromPool (const PoolReference& reference);

    /** Keeps only the entries whose sound lives, in order; then a change message. */
    void clearUnreferencedSamples();

    /** Loads (or shares) the streaming sound of one microphone tree (a "sample" tree, or one
        child of it): its "FileName" is parsed as a sample reference; a shared sound sets the
        tree's "Duplicate" to true, a new one to false.

        With a monolith the sound is the section of the sample (sampleIndex: the sample's
        index in its map) for the position (channelIndex), and an absolute "FileName" is
        matched as "{PROJECT_FOLDER}" + its file name. A pooled sound is shared only when it
        is of the same kind and, for sections, of the same monolith, sample and position.

        Without shareWithOthers the sound is new and kept apart: a lazily loading sampler
        empties and refills its streams' preloads while its own voices start, which another
        sampler playing the same stream would hear (and race with). */
    StreamingSamplerSound::Ptr loadSoundForTree (juce::ValueTree tree, VorcMonolithInfo::Ptr monolith = nullptr,
                                                 int channelIndex = 0, int sampleIndex = 0, bool shareWithOthers = true);

    //==============================================================================
    // Monoliths (loading thread, or the message thread before audio runs)

    /** Drops the unreferenced monoliths, maps the files, reads the map's per-sample places
        and keeps the new monolith. On failure nothing is kept and the result says why. */
    VorcMonolithInfo::Ptr loadMonolithicData (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles,
                                              juce::Result& result);

    /** The map's monolith: the loaded one with the map's places (getMonolithFor), else its
        files from the host project's "Samples" folder, mapped and read (loadMonolithicData).
        Fails with "The sample directory does not exist", a missing file's name followed by
        " can't be found", or the reader's texts; nothing is kept then. */
    VorcMonolithInfo::Ptr findOrLoadMonolith (const juce::ValueTree& sampleMap, juce::Result& result);

    /** The loaded monolith with the id ("/" and "_" compare equal), or none. */
    VorcMonolithInfo::Ptr getMonolith (const juce::String& monolithId) const;

    /** The loaded monolith with the map's monolith id whose per-sample places are the
        map's, or none (another map naming the same files in another order gets its own). */
    VorcMonolithInfo::Ptr getMonolithFor (const juce::ValueTree& sampleMap) const;

    /** Removes every monolith that nothing but the pool references; then a change message. */
    void clearUnreferencedMonoliths();

    int getNumLoadedMonoliths() const;

    /** The bytes the heap gives a block of the size: glibc's chunk with its size word,
        rounded to its 16-byte alignment. */
    static constexpr juce::int64 heapBlockBytes (std::size_t size) noexcept
    {
        return (juce::int64) ((size + sizeof (std::size_t) + 15) / 16 * 16);
    }

    /** What a live streaming sound holds besides its buffers: the sound itself, its file's
        path text, and its entry here (the reference and the entry's slots in the lists). */
    static juce::int64 getFixedBytesPerStream() noexcept;

    /** The objects of the sounds that play the pool's streams (the owner's sampler sounds):
        each adds its fixed bytes when it is made and takes them back when it dies, so the
        held bytes below see them. Any thread. */
    void addSoundObjectBytes (juce::int64 delta) noexcept { soundObjectBytes.fetch_add (delta); }

    /** Whether a load shares the live sound of a file it names again (searching and sharing on). */
    bool sharesSounds() const noexcept { return searchPool && shareDuplicateSamples.load(); }

    /** Sum of the memory of the live sounds; 0 while the owner reports preloading. */
    juce::int64 getMemoryUsage() const;

    /** The same sum at any time, preloading or not (what a load counts against the limit):
        every live stream's buffers and fixed bytes, and the objects of the sounds that play
        them. */
    juce::int64 getHeldMemory() const;

    /** The most bytes the live sounds may hold (in getMemoryUsage's count): a sample map
        whose preloads would pass it is refused. 2 GiB unless set. Any thread. */
    static constexpr juce::int64 defaultMemoryLimit = (juce::int64) 2 << 30;
    juce::int64 getMemoryLimit() const noexcept { return memoryLimit.load(); }

    /** Refuses a growth that would take the held bytes past the memory limit:
        "the sample preloads need more memory than the limit of 64.0 MB (63.5 MB held,
        1.0 MB more)". */
    juce::String refusePreloadGrowth (juce::int64 additionalBytes) const override;
    void setMemoryLimit (juce::int64 bytes) noexcept { memoryLimit.store (juce::jmax ((juce::int64) 0, bytes)); }
    void setPreloadingCheck (std::function<bool()> isPreloading) { preloadingCheck = std::move (isPreloading); }

    void requestCleanup() noexcept { cleanupRequested.store (true); }
    bool isCleanupRequested() const noexcept { return cleanupRequested.load(); }

    bool isBusy() const noexcept { return busy.load(); }
    void setBusy (bool isBusy) noexcept { busy.store (isBusy); }

    void setSendChangeMessages (bool shouldSend) noexcept { sendChangeMessages = shouldSend; }
    void setSearchPool (bool shouldSearch) noexcept { searchPool = shouldSearch; }
    bool isSharingDuplicateSamples() const noexcept { return shareDuplicateSamples.load(); }
    void setShareDuplicateSamples (bool shouldShare) noexcept { shareDuplicateSamples.store (shouldShare); }

    /** Whether sampler sounds of the same file share one streaming sound (the default).
        When the flag changes it is stored and the reload handler runs, so the owner's
        samplers load their maps again under the new rule; the same value again does nothing.
        Threads: the message or scripting thread (the handler hands the reloads to the
        loading thread). */
    void setAllowDuplicateSamples (bool shouldAllow);

    /** Installed once by the pool's owner before scripts run. */
    void setDuplicateSamplesChangedHandler (std::function<void()> handler) { duplicatesChanged = std::move (handler); }

    /** Called by a dying sound (any thread): its entry reads as dead from now on. */
    void soundDeleted (StreamingSamplerSound* sound) override;

private:
    struct AsyncCleaner : public juce::Timer
    {
        explicit AsyncCleaner (ModulatorSamplerSoundPool& p) : pool (p) { startTimer (cleanupIntervalMs); }
        ~AsyncCleaner() override { stopTimer(); }
        void timerCallback() override;
        ModulatorSamplerSoundPool& pool;
    };

    int indexOf (juce::int64 hash) const;
    void notifyChange();

    // An entry's sound is null once the sound died.
    mutable juce::CriticalSection entryLock;
    juce::Array<PoolReference> references;
    juce::Array<StreamingSamplerSound*> sounds;
    juce::ReferenceCountedArray<VorcMonolithInfo> loadedMonoliths;
    juce::Array<bool> shareable;

    std::atomic<bool> cleanupRequested { false };
    std::atomic<bool> busy { false };
    bool sendChangeMessages = true;
    bool searchPool = true;
    std::atomic<bool> shareDuplicateSamples { true };
    std::function<void()> duplicatesChanged;
    std::function<bool()> preloadingCheck;
    std::atomic<juce::int64> memoryLimit { defaultMemoryLimit };
    std::atomic<juce::int64> soundObjectBytes { 0 };

    AsyncCleaner cleaner { *this };

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSoundPool)
};

} // namespace quor
