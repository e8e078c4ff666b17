/*
 * Keeps the loaded streaming sounds and the mapped monoliths, both guarded by entryLock. An entry
 * is one index across three parallel arrays (references, sounds, shareable), so an add or remove
 * must touch all three alike. A load first looks for a live entry of the same reference and
 * otherwise creates a sound and lists it. The listed sound pointers own nothing: a dying sound
 * nulls its slot and raises a flag, and a timer later removes the empty slots. Monoliths are held
 * by counted references instead, and loading a new one first drops those nobody else holds.
 */
#include "streaming/pool/ModulatorSamplerSoundPool.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolHost.h"

namespace quor
{

// The cleaner is the last member declared, so its timer starts only once the lock, lists and flags
// it works on exist.
ModulatorSamplerSoundPool::ModulatorSamplerSoundPool (PoolHost& h, const FileHandlerBase& handler)
    : SafeChangeBroadcaster (juce::String()),
      PoolBase (h, handler)
{
    typeId = FileHandlerBase::Samples;
}

ModulatorSamplerSoundPool::~ModulatorSamplerSoundPool()
{
    cleaner.stopTimer();

    const juce::ScopedLock sl (entryLock);
    references.clear();
    sounds.clear();
    shareable.clear();
}

void ModulatorSamplerSoundPool::notifyChange()
{
    if (sendChangeMessages)
        SafeChangeBroadcaster::sendChangeMessage();
}

void ModulatorSamplerSoundPool::increaseNumOpenFileHandles()
{
    StreamingSamplerSoundPool::increaseNumOpenFileHandles();
    notifyChange();
}

void ModulatorSamplerSoundPool::decreaseNumOpenFileHandles()
{
    StreamingSamplerSoundPool::decreaseNumOpenFileHandles();
    notifyChange();
}

int ModulatorSamplerSoundPool::getNumEntries() const
{
    const juce::ScopedLock sl (entryLock);
    return references.size();
}

PoolReference ModulatorSamplerSoundPool::getReferenceOfEntry (int index) const
{
    // Range check and read share one lock, because a cleaning may shorten the list after the
    // caller asked for its size; a stale index gives a default reference.
    const juce::ScopedLock sl (entryLock);
    return juce::isPositiveAndBelow (index, references.size()) ? references.getReference (index) : PoolReference();
}

void ModulatorSamplerSoundPool::clearEntries()
{
    const juce::ScopedLock sl (entryLock);
    references.clear();
    sounds.clear();
    shareable.clear();
}

juce::StringArray ModulatorSamplerSoundPool::getTextDataOfEntry (int index) const
{
    return { getReferenceOfEntry (index).getReferenceString() };
}

// Takes no lock itself, so the caller must hold entryLock for as long as it uses the index.
// Entries that are not shareable are passed over; dead ones still match, which lets a load replace
// them.
int ModulatorSamplerSoundPool::indexOf (juce::int64 hash) const
{
    for (int i = 0; i < references.size(); ++i)
        if (shareable[i] && references.getReference (i).getHashCode() == hash)
            return i;

    return -1;
}

void ModulatorSamplerSoundPool::setAllowDuplicateSamples (bool shouldAllow)
{
    // exchange returns the old value, so setting true over true ends here, and after a real change
    // the flag is already in place when the handler starts its reloads.
    if (shareDuplicateSamples.exchange (shouldAllow) == shouldAllow)
        return;

    if (duplicatesChanged)
        duplicatesChanged();
}

StreamingSamplerSound::Ptr ModulatorSamplerSoundPool::getSampleFromPool (const PoolReference& reference) const
{
    if (! (searchPool && shareDuplicateSamples.load()))
        return nullptr;

    // While sharing was off, one file may have gained several entries, and the first of
    // them may have died while a later one lives on (a script's sample reference keeps
    // its sound): the first live one is handed out, so sharing resumes on it.
    const juce::ScopedLock sl (entryLock);
    const auto hash = reference.getHashCode();

    // A count of 0 means destruction has begun although the slot is not null yet; a Ptr made from
    // it would refer to an object about to vanish. The returned Ptr takes its count before the
    // lock is released.
    for (int i = 0; i < references.size(); ++i)
        if (auto* s = sounds[i]; s != nullptr && shareable[i] && references.getReference (i).getHashCode() == hash
                                 && s->getReferenceCount() > 0)
            return s;

    return nullptr;
}

void ModulatorSamplerSoundPool::addSound (const PoolReference& reference, StreamingSamplerSound* sound, bool canBeShared)
{
    const juce::ScopedLock sl (entryLock);
    references.add (reference);
    sounds.add (sound);
    shareable.add (canBeShared);
}

void ModulatorSamplerSoundPool::removeFromPool (const PoolReference& reference)
{
    const juce::ScopedLock sl (entryLock);
    const auto index = indexOf (reference.getHashCode());

    if (index < 0)
        return;

    references.remove (index);
    sounds.remove (index);
    shareable.remove (index);

    references.minimiseStorageOverheads();
    sounds.minimiseStorageOverheads();
    shareable.minimiseStorageOverheads();
}

void ModulatorSamplerSoundPool::soundDeleted (StreamingSamplerSound* sound)
{
    const juce::ScopedLock sl (entryLock);

    // The slot is nulled and not removed, so the three arrays stay aligned until the cleaning. A
    // sound no longer listed, for example after clearEntries, matches nothing.
    for (int i = 0; i < sounds.size(); ++i)
        if (sounds[i] == sound)
            sounds.set (i, nullptr);

    cleanupRequested.store (true);
}

void ModulatorSamplerSoundPool::clearUnreferencedSamples()
{
    {
        const juce::ScopedLock sl (entryLock);

        // Runs backwards so that a removal only shifts entries already visited: with A, null, B,
        // null it removes index 3, then index 1, and leaves A, B.
        for (int i = sounds.size(); --i >= 0;)
        {
            if (sounds[i] == nullptr)
            {
                sounds.remove (i);
                references.remove (i);
                shareable.remove (i);
            }
        }
    }

    notifyChange();
}

void ModulatorSamplerSoundPool::AsyncCleaner::timerCallback()
{
    // The flag is reset before the cleaning, so a sound that dies meanwhile raises it again for a
    // later tick; resetting it afterwards could lose that request.
    if (pool.cleanupRequested.exchange (false))
        pool.clearUnreferencedSamples();
}

juce::int64 ModulatorSamplerSoundPool::getMemoryUsage() const
{
    if (preloadingCheck && preloadingCheck())
        return 0;

    return getHeldMemory();
}

juce::int64 ModulatorSamplerSoundPool::getHeldMemory() const
{
    const juce::ScopedLock sl (entryLock);
    juce::int64 bytes = 0;

    for (auto* s : sounds)
        if (s != nullptr)
            bytes += s->getMemoryUsage() + getFixedBytesPerStream();

    return bytes + soundObjectBytes.load();
}

juce::int64 ModulatorSamplerSoundPool::getFixedBytesPerStream() noexcept
{
    // The path text is counted at a typical length (its count, size and characters live in
    // one block).
    constexpr std::size_t typicalPathBytes = 128;

    // With an 8-byte size_t the text block is 2 * 8 + 128 = 144 bytes, which heapBlockBytes turns
    // into (144 + 8 + 15) / 16 * 16 = 160. The last term is the entry's slot in each of the three
    // arrays.
    return heapBlockBytes (sizeof (StreamingSamplerSound)) + heapBlockBytes (2 * sizeof (std::size_t) + typicalPathBytes)
           + (juce::int64) (sizeof (PoolReference) + sizeof (StreamingSamplerSound*) + sizeof (bool));
}

juce::String ModulatorSamplerSoundPool::refusePreloadGrowth (juce::int64 additionalBytes) const
{
    const auto limit = getMemoryLimit();
    const auto held = getHeldMemory();

    // Compares with the remaining room, so a huge request cannot overflow a sum. With a limit of
    // 100 and 90 held, 10 more passes and 11 is refused. Once the held bytes exceed the limit the
    // room is negative and any growth is refused, while a request of zero or less still passes.
    if (additionalBytes <= 0 || additionalBytes <= limit - held)
        return {};

    auto mb = [] (juce::int64 bytes) { return juce::String ((double) bytes / 1024.0 / 1024.0, 1) + " MB"; };
    return "the sample preloads need more memory than the limit of " + mb (limit) + " (" + mb (held) + " held, " + mb (additionalBytes) + " more)";
}

StreamingSamplerSound::Ptr ModulatorSamplerSoundPool::loadSoundForTree (juce::ValueTree tree, VorcMonolithInfo::Ptr monolith,
                                                                       int channelIndex, int sampleIndex, bool shareWithOthers)
{
    auto text = tree.getProperty ("FileName").toString();

    // A monolith's file names only name its samples: absolute ones are matched by file name.
    if (monolith != nullptr && ! text.startsWith ("{"))
    {
        // Tested by hand because isAbsolutePath accepts drive letters only on Windows.
        // C:\Kits\Kick.wav becomes {PROJECT_FOLDER}Kick.wav; relative names and those starting
        // with a brace stay as they are.
        const bool windowsAbsolute = text.length() > 2 && text.substring (1, 3) == ":\\";

        if (text.startsWith ("/") || windowsAbsolute || juce::File::isAbsolutePath (text))
            text = "{PROJECT_FOLDER}" + text.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    }

    const PoolReference reference (&getHost(), text, FileHandlerBase::Samples);

    auto createSound = [&]() -> StreamingSamplerSound::Ptr
    {
        if (monolith != nullptr)
            return new StreamingSamplerSound (monolith, channelIndex, sampleIndex, this);

        return new StreamingSamplerSound (reference.getFile(), this);
    };

    if (! shareWithOthers)
    {
        tree.setProperty ("Duplicate", false, nullptr);
        auto s = createSound();
        // Listed so that its memory counts and its death is noted, while the false keeps lookups
        // and removeFromPool from matching it.
        addSound (reference, s.get(), false);
        return s;
    }

    if (auto existing = getSampleFromPool (reference))
    {
        const auto& r = existing->getFileReader();
        // The lookup compares only the reference's hash, so one name can stand for a plain file or
        // for different monolith sections. A pooled section of sample 3 at channel 0, for
        // instance, does not serve a request for sample 3 at channel 1.
        const bool sameKind = monolith == nullptr ? ! r.isMonolith()
                                                  : (r.getMonolith() == monolith.get() && r.getMonolithChannel() == channelIndex
                                                     && r.getMonolithSample() == sampleIndex);

        if (sameKind)
        {
            tree.setProperty ("Duplicate", true, nullptr);
            return existing;
        }
    }

    tree.setProperty ("Duplicate", false, nullptr);

    // A dead entry (or one of the other kind) gives way to the new sound; without sharing
    // every load keeps its entry.
    if (searchPool && shareDuplicateSamples.load())
        removeFromPool (reference);

    // The local Ptr owns the sound, as the list stores only a raw pointer; returning it passes
    // that ownership to the caller.
    auto s = createSound();
    addSound (reference, s.get());
    return s;
}

//==============================================================================
VorcMonolithInfo::Ptr ModulatorSamplerSoundPool::loadMonolithicData (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles,
                                                                    juce::Result& result)
{
    clearUnreferencedMonoliths();

    const VorcMonolithInfo::FileReference reference (sampleMap);
    VorcMonolithInfo::Ptr info = new VorcMonolithInfo (monolithFiles, reference.getId(), reference.getNumChannels(), reference.getNumSplits());

    result = info->mapFiles();

    // Metadata is read only after the files are mapped, and the monolith is listed only once both
    // steps succeed, so a failure leaves no half-filled one for later lookups.
    if (result.wasOk())
        result = info->fillMetadataInfo (sampleMap);

    if (result.failed())
        return nullptr;

    {
        const juce::ScopedLock sl (entryLock);
        loadedMonoliths.add (info);
    }

    notifyChange();
    return info;
}

VorcMonolithInfo::Ptr ModulatorSamplerSoundPool::findOrLoadMonolith (const juce::ValueTree& sampleMap, juce::Result& result)
{
    // Clears a failure left from an earlier call, since the return for a loaded monolith does not
    // set the result.
    result = juce::Result::ok();

    if (auto existing = getMonolithFor (sampleMap))
        return existing;

    const auto samplesFolder = getHost().getProjectFileHandler().getSubDirectory (FileHandlerBase::Samples);

    if (! samplesFolder.isDirectory())
    {
        result = juce::Result::fail ("The sample directory does not exist");
        return nullptr;
    }

    VorcMonolithInfo::FileReference reference (sampleMap);
    reference.addSearchFolder (samplesFolder);

    juce::Array<juce::File> files;
    result = reference.findFiles (files);

    return result.wasOk() && ! files.isEmpty() ? loadMonolithicData (sampleMap, files, result) : nullptr;
}

VorcMonolithInfo::Ptr ModulatorSamplerSoundPool::getMonolith (const juce::String& monolithId) const
{
    const juce::ScopedLock sl (entryLock);

    // Several loaded monoliths may share an id but differ in their sample places; the earliest
    // loaded one wins here.
    for (auto* m : loadedMonoliths)
        if (m->hasId (monolithId))
            return m;

    return nullptr;
}

VorcMonolithInfo::Ptr ModulatorSamplerSoundPool::getMonolithFor (const juce::ValueTree& sampleMap) const
{
    const auto id = VorcMonolithInfo::getMonolithId (sampleMap);
    const juce::ScopedLock sl (entryLock);

    for (auto* m : loadedMonoliths)
        if (m->hasId (id) && m->matchesMetadataOf (sampleMap))
            return m;

    return nullptr;
}

void ModulatorSamplerSoundPool::clearUnreferencedMonoliths()
{
    {
        const juce::ScopedLock sl (entryLock);

        // A count of 1 is the array's own reference, so a monolith returned by a load survives the
        // next clearing only while something else keeps a Ptr to it.
        for (int i = loadedMonoliths.size(); --i >= 0;)
            if (loadedMonoliths.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                loadedMonoliths.remove (i);
    }

    notifyChange();
}

int ModulatorSamplerSoundPool::getNumLoadedMonoliths() const
{
    const juce::ScopedLock sl (entryLock);
    return loadedMonoliths.size();
}

} // namespace quor
