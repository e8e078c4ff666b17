/*
 * Turns a reference text into audio or multi-sample items and publishes the result to players and
 * listeners. fromBase64String is the entry: it first wraps the load in an undo action if asked to,
 * then sends "{XYZ::...}" texts to a multi-sample provider and other texts to the data provider.
 * Single samples are copied into two sets of channel buffers, the whole audio and the playback
 * region, which are swapped in under the data lock's write side. loadLock is the outer lock: it is
 * taken before the data lock and held over the whole load. setRange cuts the playback region
 * afresh from the whole audio, and the loop range is fitted to that region when it is read.
 */
#include "MultiChannelAudioBuffer.h"
#include "MultiChannelAudioBufferDisplay.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/platform/RegularFile.h"

namespace quor
{

const juce::String MultiChannelAudioBuffer::internalReference ("{INTERNAL}");

struct MultiChannelAudioBuffer::XYZFactory
{
    struct Entry
    {
        juce::Identifier id;
        XYZProviderCreator create;
    };

    // Guards entries only. createXYZProvider copies the creator out and releases this lock before
    // it calls it.
    juce::CriticalSection lock;
    std::vector<Entry> entries;
};

//==============================================================================
MultiChannelAudioBuffer::SampleReference::SampleReference (bool ok, const juce::String& referenceText)
    : r (ok ? juce::Result::ok() : juce::Result::fail (referenceText + " not found")),
      reference (referenceText)
{
}

MultiChannelAudioBuffer::SampleReference::Ptr
MultiChannelAudioBuffer::DataProvider::loadAbsoluteFile (const juce::File& f, const juce::String& reference)
{
    // Through the checks for outside audio files: a chunk list that would hang JUCE's reader,
    // or a header claiming more samples than the file holds, refuses the file before anything
    // is reserved for it. A regular file only (a FIFO would block the open).
    auto refusal = RegularFile::Refusal::none;
    // If the open fails, the stream is null and refusal holds the reason, which the failure branch
    // below turns into the message.
    auto stream = RegularFile::open (f, refusal);
    juce::String problem;
    auto reader = stream != nullptr ? audio_file_loading::createCheckedReader (formatManager, std::move (stream), problem) : nullptr;

    // Audio too long to address with int sample positions is refused like an unreadable file.
    // Audio without samples is refused too: loading it would replace good audio with nothing.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max() || reader->lengthInSamples <= 0
        || reader->numChannels == 0)
    {
        // Cuts at both separators, so "C:\drums\kick.wav" and "/drums/kick.wav" both give
        // "kick.wav". A text without the separator passes through unchanged.
        const auto name = f.getFullPathName().fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        SampleReference::Ptr failed (new SampleReference (false, name + " can't be loaded"));

        // A file that is there but refused by the open (a folder, a FIFO, a link that leads
        // round in a loop or to nothing) says why; a missing one is "not found".
        if (refusal != RegularFile::Refusal::none && refusal != RegularFile::Refusal::missing)
            failed->r = juce::Result::fail (name + " can't be loaded: " + RegularFile::describe (refusal, 0));

        return failed;
    }

    // The result keeps the reference as it was asked for, not the resolved path, so a relative
    // reference stays relative when it is saved. loopRange is left empty, which
    // getAbsoluteLoopRange later reads as the whole sample range.
    SampleReference::Ptr result (new SampleReference (true, reference));
    const auto length = (int) reader->lengthInSamples;
    result->buffer.setSize ((int) reader->numChannels, length);
    reader->read (&result->buffer, 0, length, 0, true, true);
    result->sampleRate = reader->sampleRate;
    return result;
}

// Looks in the cache and reads no file. The match is on the exact text, so two spellings of one
// path are two entries. A miss is a failed reference, not null, which is why loadWithPool tests r
// as well. The returned pointer takes its count before the lock is released, so a removal on
// another thread can't free the entry first.
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::loadFile (const juce::String& reference)
{
    const juce::ScopedLock sl (cacheLock);

    for (auto* entry : cache)
        if (entry->reference == reference)
            return entry;

    return new SampleReference (false, reference);
}

juce::File MultiChannelAudioBuffer::XYZPool::parseFileReference (const juce::String& reference)
{
    return juce::File::isAbsolutePath (reference) ? juce::File (reference) : juce::File();
}

// The lock is free between the look-up and the addition, so a slow file read doesn't hold up other
// slots. Two threads may therefore both load and add the same reference; later look-ups return the
// earlier entry. An entry is found again only if the data provider stored the requested text in
// its reference.
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZProviderBase::loadWithPool (const juce::String& reference)
{
    if (auto cached = pool->loadFile (reference); cached != nullptr && cached->r.wasOk())
        return cached;

    auto dp = getDataProvider();
    auto loaded = dp != nullptr ? dp->loadFile (reference) : nullptr;

    if (loaded == nullptr)
        throw juce::String (reference + " not found");

    if (loaded->r.failed())
        throw loaded->r.getErrorMessage();

    const juce::ScopedLock sl (pool->cacheLock);
    pool->cache.add (loaded);
    return loaded;
}

// Drops the pool's count only. Multi-sample items that still point to the audio keep it alive.
void MultiChannelAudioBuffer::XYZProviderBase::removeFromPool (SampleReference::Ptr ref)
{
    const juce::ScopedLock sl (pool->cacheLock);
    pool->cache.removeObject (ref.get());
}

void MultiChannelAudioBuffer::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    using ET = ComplexDataUIUpdaterBase::EventType;

    if (type == ET::DisplayIndex)
        sampleIndexChanged ((int) value);
    else if (type == ET::ContentChange)
        bufferWasModified();
    else if (type == ET::ContentRedirected)
        bufferWasLoaded();
}

//==============================================================================
void MultiChannelAudioBuffer::SharedAudio::copyFrom (const juce::AudioBuffer<float>& source, int start, int length)
{
    // A length of zero or less counts as no channels, so the result is a 0 x 0 buffer and not
    // channels without samples. The caller must keep start + length inside the source, as nothing
    // is clamped here.
    const int numChannels = length > 0 ? source.getNumChannels() : 0;
    channels.clearQuick();

    if (numChannels == 0)
    {
        buffer.setSize (0, 0);
        return;
    }

    juce::HeapBlock<float*> pointers ((size_t) numChannels);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* holder = new VariantBuffer (length);
        // The var holds the reference count that owns the channel; buffer only points into its
        // samples. Views from getChannelBuffer share this ownership.
        channels.add (juce::var (holder));
        juce::FloatVectorOperations::copy (holder->getWritePointer(), source.getReadPointer (c, start), length);
        pointers[c] = holder->getWritePointer();
    }

    // JUCE copies the pointer list into the buffer, so the temporary block may go at the end of
    // this method. The samples themselves are not copied again.
    buffer.setDataToReferTo (pointers.get(), numChannels, length);
}

// Both members must move together, because buffer points into the samples that channels owns.
// Swapping the contents leaves the buffer object in its place, so the currentBuffer reference
// stays valid and shows the new audio.
void MultiChannelAudioBuffer::SharedAudio::swapWith (SharedAudio& other) noexcept
{
    std::swap (buffer, other.buffer);
    channels.swapWith (other.channels);
}

//==============================================================================
MultiChannelAudioBuffer::MultiChannelAudioBuffer() : xyzFactory (std::make_unique<XYZFactory>()) {}

MultiChannelAudioBuffer::~MultiChannelAudioBuffer()
{
    // Clears the weak references before the members go, so an undo action that outlives this
    // buffer finds null.
    masterReference.clear();
}

juce::String MultiChannelAudioBuffer::toBase64String() const
{
    const juce::SpinLock::ScopedLockType sl (referenceLock);
    return referenceString;
}

void MultiChannelAudioBuffer::setReference (const juce::String& reference)
{
    const juce::SpinLock::ScopedLockType sl (referenceLock);
    referenceString = reference;
}

bool MultiChannelAudioBuffer::fromBase64String (const juce::String& reference)
{
    // The action calls back into this method with the flag off and then takes the normal path
    // below. The value returned here is therefore the action's, which is true even if the load
    // inside it failed.
    if (loadWithUndo)
        if (auto* um = getUndoManager (true))
            return um->perform (new UndoableBufferLoad (this, reference));

    const juce::ScopedLock sl (loadLock);

    // Read without referenceLock: the calls that write the string hold loadLock, which is held
    // here too.
    if (reference == referenceString)
        return false;

    const auto previousReference = referenceString;
    // Set before the load, so a listener that asks for the reference during the redirect event
    // gets the new text. The failure paths put previousReference back.
    setReference (reference);

    // With a multi-sample provider active, an empty reference clears the items but keeps the
    // provider and the single-sample audio. Without one it goes on to loadSingleSample, where it
    // unloads the audio.
    if (reference.isEmpty() && xyzProvider != nullptr)
    {
        const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
        xyzItems.clearQuick();
        sendRedirect();
        return true;
    }

    if (! parseXYZId (reference).isNull())
        return loadXYZ (reference, previousReference);

    return loadSingleSample (reference, previousReference);
}

bool MultiChannelAudioBuffer::loadXYZ (const juce::String& reference, const juce::String& previousReference)
{
    setXYZProvider (parseXYZId (reference));

    // Failures leave the previous reference in place.
    if (xyzProvider == nullptr)
    {
        juce::Logger::writeToLog ("No multi-sample provider for " + reference);
        setReference (previousReference);
        return false;
    }

    const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
    xyzItems.clearQuick();

    try
    {
        // loadWithPool throws its failures as juce::String, so a provider that uses it inside
        // parse ends in the handler below, where no redirect is sent.
        const bool ok = xyzProvider->parse (reference, xyzItems);
        sendRedirect();
        return ok;
    }
    catch (const juce::String& error)
    {
        juce::Logger::writeToLog (error);
        setReference (previousReference);
        return false;
    }
}

bool MultiChannelAudioBuffer::loadSingleSample (const juce::String& reference, const juce::String& previousReference)
{
    xyzProvider = nullptr;

    if (provider == nullptr)
        return false; // the reference is kept, so it is saved again with the state

    auto result = provider->loadFile (reference);

    // Null for an empty reference means "unload", while a missing or unreadable file comes back as
    // a failed result. The unload sends the redirect but still returns false.
    if (result == nullptr && reference.isEmpty())
    {
        // An unload: the empty reference has no audio.
        {
            const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
            SharedAudio empty;
            loaded.swapWith (empty);
            SharedAudio emptyCurrent;
            current.swapWith (emptyCurrent);
            sampleRange = {};
            sendRedirect();
        }
        return false;
    }

    // A failed load is a failure: the previous audio and reference stay.
    if (result == nullptr || result->r.failed())
    {
        juce::Logger::writeToLog (result != nullptr ? result->r.getErrorMessage() : reference + " not found");
        setReference (previousReference);
        return false;
    }

    const int numSamples = result->buffer.getNumSamples();
    // Two separate copies, so writes into the playback region don't change the whole audio. They
    // are declared outside the locked block: after the swap they hold the old audio, which is then
    // freed once the write lock is released.
    SharedAudio nextLoaded, nextCurrent;
    nextLoaded.copyFrom (result->buffer, 0, numSamples);
    nextCurrent.copyFrom (result->buffer, 0, numSamples);
    setReference (result->reference);

    {
        const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
        loaded.swapWith (nextLoaded);
        current.swapWith (nextCurrent);
        sampleRange = { 0, numSamples };
        sampleRate = result->sampleRate;
        // Must follow the new sampleRange, which it clamps to. It takes loadLock and possibly the
        // write lock again on this thread, so both have to allow re-entry.
        setLoopRange (result->loopRange);
        sendRedirect();
    }

    return true;
}

void MultiChannelAudioBuffer::loadFromBuffer (const juce::AudioBuffer<float>& b, double newSampleRate)
{
    const juce::ScopedLock sl (loadLock);

    setReference (internalReference);
    // Declared before the write lock, so the replaced audio they hold after the swap is freed
    // after the lock is released.
    SharedAudio nextLoaded, nextCurrent;
    nextLoaded.copyFrom (b, 0, b.getNumSamples());
    nextCurrent.copyFrom (b, 0, b.getNumSamples());

    const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
    loaded.swapWith (nextLoaded);
    current.swapWith (nextCurrent);
    sampleRate = newSampleRate;
    sampleRange = { 0, b.getNumSamples() };
    sendRedirect();
}

void MultiChannelAudioBuffer::setProvider (DataProvider::Ptr p)
{
    const juce::ScopedLock sl (loadLock);
    provider = std::move (p);
}

//==============================================================================
juce::Range<int> MultiChannelAudioBuffer::getTotalRange() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return { 0, juce::jmax (0, loaded.buffer.getNumSamples()) };
}

juce::Range<int> MultiChannelAudioBuffer::getCurrentRange() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return sampleRange;
}

void MultiChannelAudioBuffer::setRange (juce::Range<int> r)
{
    const juce::ScopedLock sl (loadLock);

    // With 1000 samples loaded, 900 to 1200 becomes 900 to 1000. A range past the end, such as
    // 1500 to 2000, collapses to the empty range 1000 to 1000, which leaves the playback buffer
    // without channels.
    int start = juce::jmax (0, r.getStart());
    const int end = juce::jmin (juce::jmax (r.getEnd(), start), getTotalRange().getEnd());
    start = juce::jmin (start, end);
    const juce::Range<int> clamped (start, end);

    if (clamped == getCurrentRange())
        return;

    SharedAudio next;

    {
        // The read side is released before the write side is taken below, as a write lock would
        // wait for readers. loadLock keeps the loaded audio unchanged in between. Copying from it
        // means edits made in the old playback region are not carried over.
        const ReadWriteSpinLock::ScopedReadLock rl (getDataLock());
        next.copyFrom (loaded.buffer, start, clamped.getLength());
    }

    const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
    sampleRange = clamped;
    current.swapWith (next);
    sendRedirect();
}

void MultiChannelAudioBuffer::setLoopRange (juce::Range<int> r)
{
    const juce::ScopedLock sl (loadLock);
    // sampleRange is read without the data lock because its writers hold loadLock. For a sample
    // range of 100 to 500, a request of 50 to 800 is stored as 100 to 500.
    int start = juce::jmax (sampleRange.getStart(), r.getStart());
    const int end = juce::jmin (juce::jmax (r.getEnd(), start), sampleRange.getEnd());
    start = juce::jmin (start, end);
    const juce::Range<int> clamped (start, end);

    if (clamped == loopRange)
        return;

    const ReadWriteSpinLock::ScopedWriteLock wl (getDataLock());
    loopRange = clamped;
}

juce::Range<int> MultiChannelAudioBuffer::getLoopRange (bool relativeToSampleStart) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return relativeToSampleStart ? getLoopRangeWhileLocked() : getAbsoluteLoopRange();
}

// For a sample range of 100 to 500 and a loop of 200 to 400 the result is 100 to 300, which
// indexes getBuffer() directly.
juce::Range<int> MultiChannelAudioBuffer::getLoopRangeWhileLocked() const noexcept
{
    const auto result = getAbsoluteLoopRange();
    return { result.getStart() - sampleRange.getStart(), juce::jmax (result.getStart(), result.getEnd()) - sampleRange.getStart() };
}

// Fits the stored loop to the current sample range on each read, since setRange and loadFromBuffer
// leave loopRange as it was. With a sample range of 100 to 500, a loop of 50 to 150 gives 100 to
// 150, and one of 10 to 50 gives the empty range 100 to 100. An empty loop, or one that starts at
// 500 or later, gives the whole sample range. The caller holds the data lock.
juce::Range<int> MultiChannelAudioBuffer::getAbsoluteLoopRange() const noexcept
{
    juce::Range<int> result = sampleRange;

    if (! loopRange.isEmpty() && loopRange.getStart() < sampleRange.getEnd())
    {
        const int start = juce::jmax (loopRange.getStart(), sampleRange.getStart());
        result = { start, juce::jmax (start, juce::jmin (sampleRange.getEnd(), loopRange.getEnd())) };
    }

    return result;
}

// Takes no lock and sends no event. The pointers belong to the current playback region, so the
// caller must hold the data lock while using them; the next load or range change swaps in other
// samples.
float* const* MultiChannelAudioBuffer::getDataWritePointers()
{
    return currentBuffer.getArrayOfWritePointers();
}

juce::var MultiChannelAudioBuffer::getChannelBuffer (int channel, bool fullContent)
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    const auto& source = fullContent ? loaded : current;

    if (! juce::isPositiveAndBelow (channel, source.channels.size()))
        return {};

    auto* holder = VariantBuffer::fromVar (source.channels[channel]);
    auto* view = new VariantBuffer (0);
    view->referTo (holder); // keeps the samples alive across later loads
    return juce::var (view);
}

bool MultiChannelAudioBuffer::isEmpty() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return loaded.buffer.getNumChannels() == 0 || loaded.buffer.getNumSamples() == 0;
}

// copyFrom stores either both channels and samples or neither, so this is the exact opposite of
// isEmpty.
bool MultiChannelAudioBuffer::hasContent() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return loaded.buffer.getNumChannels() > 0 || loaded.buffer.getNumSamples() > 0;
}

//==============================================================================
void MultiChannelAudioBuffer::registerXYZProvider (const juce::Identifier& id, XYZProviderCreator f)
{
    const juce::ScopedLock sl (xyzFactory->lock);

    for (const auto& e : xyzFactory->entries)
        if (e.id == id)
            return;

    xyzFactory->entries.push_back ({ id, std::move (f) });
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getRegisteredXYZIds() const
{
    const juce::ScopedLock sl (xyzFactory->lock);
    juce::Array<juce::Identifier> ids;

    for (const auto& e : xyzFactory->entries)
        ids.add (e.id);

    return ids;
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getAvailableXYZProviders() const
{
    auto ids = getRegisteredXYZIds();
    ids.removeValuesIn (disabledXYZProviders);
    return ids;
}

MultiChannelAudioBuffer::XYZProviderBase* MultiChannelAudioBuffer::createXYZProvider (const juce::Identifier& id) const
{
    XYZProviderCreator create;

    {
        const juce::ScopedLock sl (xyzFactory->lock);

        for (const auto& e : xyzFactory->entries)
        {
            if (e.id == id)
            {
                create = e.create;
                break;
            }
        }

        // Reached with an empty function for an unknown id, and also for an id registered with an
        // empty creator.
        if (create == nullptr)
            return nullptr;
    }

    return create();
}

void MultiChannelAudioBuffer::setXYZProvider (const juce::Identifier& id)
{
    // These ids leave no provider, so loadXYZ treats a reference with a disabled id, or with
    // "Single Sample", as a failed load.
    if (id.isNull() || id.toString() == "Single Sample" || disabledXYZProviders.contains (id))
    {
        xyzProvider = nullptr;
        return;
    }

    // The same id keeps the existing provider object, and with it any state it holds, when another
    // reference of that kind is loaded.
    if (xyzProvider != nullptr && xyzProvider->getId() == id)
        return;

    xyzProvider = createXYZProvider (id);
}

ComplexDataUIBase::EditorBase* MultiChannelAudioBuffer::createEditor()
{
    ComplexDataUIBase::EditorBase* editor = xyzProvider != nullptr ? xyzProvider->createEditor (this) : nullptr;

    // Covers both no active provider and a provider that returns no editor of its own.
    if (editor == nullptr)
        editor = new MultiChannelAudioBufferDisplay();

    editor->setComplexDataUIBase (this);
    return editor;
}

juce::Identifier MultiChannelAudioBuffer::getCurrentXYZId() const
{
    return xyzProvider != nullptr ? xyzProvider->getId() : juce::Identifier();
}

juce::Array<MultiChannelAudioBuffer::XYZItem> MultiChannelAudioBuffer::getXYZItems() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return xyzItems;
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::getFirstItemData() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return xyzItems.isEmpty() ? nullptr : xyzItems.getReference (0).data;
}

// For "{XYZ::Name}rest" the text is cut before "}" and then taken after the last colon, which
// gives "Name". "{XYZ::}" gives the null id, so fromBase64String handles it as a plain sample
// reference.
juce::Identifier MultiChannelAudioBuffer::parseXYZId (const juce::String& reference)
{
    if (! reference.startsWith ("{XYZ::"))
        return {};

    auto head = reference.containsChar ('}') ? reference.upToFirstOccurrenceOf ("}", false, false) : reference;
    auto id = head.containsChar (':') ? head.fromLastOccurrenceOf (":", false, false) : head;
    return id.isEmpty() ? juce::Identifier() : juce::Identifier (id);
}

//==============================================================================
UndoableBufferLoad::UndoableBufferLoad (MultiChannelAudioBuffer* b, const juce::String& newRef)
    : buffer (b), newReference (newRef), oldReference (b != nullptr ? b->toBase64String() : juce::String())
{
}

bool UndoableBufferLoad::load (const juce::String& reference)
{
    auto* b = buffer.get();

    if (b == nullptr)
        return false;

    const bool wasLoadingWithUndo = b->isLoadingWithUndo();
    // With the flag still on, fromBase64String would wrap this load in another action without end.
    b->setLoadWithUndo (false);
    b->fromBase64String (reference);
    b->setLoadWithUndo (wasLoadingWithUndo);
    // The result of the load is not passed on, because fromBase64String also returns false for an
    // unload or an unchanged reference. A false here would make JUCE's UndoManager drop the action
    // or its history; it is kept for a buffer that no longer exists.
    return true;
}

bool UndoableBufferLoad::perform() { return load (newReference); }
bool UndoableBufferLoad::undo() { return load (oldReference); }

//==============================================================================
AudioFileDataProvider::AudioFileDataProvider()
{
    formatManager.registerBasicFormats();
}

MultiChannelAudioBuffer::SampleReference::Ptr AudioFileDataProvider::loadFile (const juce::String& reference)
{
    if (reference.isEmpty())
        return nullptr;

    return loadAbsoluteFile (parseFileReference (reference), reference);
}

juce::File AudioFileDataProvider::parseFileReference (const juce::String& reference)
{
    // Backslashes are replaced before the test, so "kits\kick.wav" becomes "kits/kick.wav" and
    // resolves below the root directory on platforms that separate with "/" too.
    const auto path = reference.replaceCharacter ('\\', '/');

    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    return rootDirectory.getChildFile (path);
}

} // namespace quor
