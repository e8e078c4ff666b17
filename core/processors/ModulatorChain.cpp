/*
 * Folds the modulators of a chain into one value per voice and maintains the lists this needs. The
 * handler changes the chain's children and its active lists together under a lock, and the voice
 * and event calls then walk the active lists, so a bypassed modulator is left out of them. A value
 * starts at initialSum, takes in one modulator after another through combine and is converted by
 * finish. For a voice the order is startVoice, stopVoice at the release, and reset once it has
 * ended.
 */
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorFactoryTypes.h"

#include "core/main_controller/MainController.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/TreeServices.h"
#include "tools/complex_data/Table.h"

namespace quor
{

namespace
{
/** The value text a table modulator shows for a table value x: the chain's text of what
    x contributes at the modulator's intensity, or the table's percentage text once the
    modulator is gone. */
LookupTableProcessor::ValueConverter makeTableTextFor (Modulator& m, const std::function<juce::String (float)>& chainText,
                                                      bool pitchOrPan)
{
    // Intensity and polarity are read on each call, so the text follows later changes of the
    // modulator.
    return [weak = juce::WeakReference<Processor> (&m), chainText, pitchOrPan] (float x)
    {
        auto* mod = dynamic_cast<Modulation*> (weak.get());

        if (mod == nullptr || ! chainText)
            return Table::getDefaultTextValue (x);

        const float i = mod->getIntensity();

        // The same scaling as combine uses for gain: a table value of 0.5 at intensity 0.4 gives
        // 0.6 + 0.2 = 0.8.
        if (! pitchOrPan)
            return chainText ((1.0f - i) + i * x);

        // A bipolar table has its neutral point at 0.5: at intensity 2, 0.75 gives 1 and 0.25
        // gives -1.
        return chainText (mod->isBipolar() ? (x - 0.5f) * 2.0f * i : i * x);
    };
}

float combine (Modulation::Mode mode, float value, float start, const Modulation& m)
{
    const float i = m.getIntensity();

    if (mode == Modulation::GainMode || mode == Modulation::GlobalMode)
        return value * (i * start + 1.0f - i);

    // The other modes add: start 0.75 at intensity 2 adds 1.5, or 1.0 when bipolar.
    return value + (m.isBipolar() ? 2.0f * start - 1.0f : start) * i;
}

// Turns the folded value into what the owner applies. Products and pan sums pass unchanged; the
// sums of the remaining modes become a ratio, where 1 gives 2, 0 gives 1 and -1 gives 0.5.
float finish (Modulation::Mode mode, float value)
{
    if (mode == Modulation::GainMode || mode == Modulation::GlobalMode || mode == Modulation::PanMode)
        return value;

    return std::pow (2.0f, value);
}

// The neutral start of the fold: 1 for a product, 0 for a sum.
float initialSum (Modulation::Mode mode) { return mode == Modulation::GainMode || mode == Modulation::GlobalMode ? 1.0f : 0.0f; }
} // namespace

// The handler's constructor already calls getMainController() on the chain, which works because
// the base classes are complete before the members are built.
ModulatorChain::ModulatorChain (MainController* mc, const juce::String& id, int voices, Mode m, Processor* parent)
    : Modulation (m), EnvelopeModulator (mc, id, voices, m), parentProcessor (parent), handler (*this)
{
    lastVoiceValues.fill (1.0f);
    activeVoices.setRange (0, voices, false);
    setFactoryType (new ModulatorChainFactoryType (voices, (int) m, parent));
    setEditorState (Processor::Visible, false);
}

ModulatorChain::~ModulatorChain()
{
    handler.clearAsync (this);
    setFactoryType (nullptr);
}

// Without a colour of its own the chain takes one of two defaults, for gain or for the other
// modes. The handler's add passes the result on to new modulators.
juce::Colour ModulatorChain::getColour() const
{
    const auto c = EnvelopeModulator::getColour();

    if (c.getARGB() != 0)
        return c;

    return juce::Colour (getMode() == GainMode ? 0xffbe952c : 0xff7559a4);
}

// An empty function is replaced by the default text. Call this before table modulators are added,
// as those already in the chain keep the copy they were given.
void ModulatorChain::setTableValueConverter (std::function<juce::String (float)> f)
{
    handler.tableValueConverter = f ? std::move (f) : std::function<juce::String (float)> (Table::getDefaultTextValue);
}

void ModulatorChain::setMode (Mode newMode, dispatch::DispatchType notify)
{
    if (newMode == getMode())
        return;

    // The factory carries the mode to the modulators it makes, so it is rebuilt; the flag keeps a
    // voice-start chain restricted to its family.
    if (voiceStartChain)
        setFactoryType (new VoiceStartModulatorFactoryType (getVoiceAmount(), (int) newMode, parentProcessor));
    else
        setFactoryType (new ModulatorChainFactoryType (getVoiceAmount(), (int) newMode, parentProcessor));

    Modulation::setMode (newMode, notify);

    // Bypassed children are switched too, so they fit the chain when they become active again.
    for (auto* m : allModulators)
        if (auto* modulation = dynamic_cast<Modulation*> (m))
            modulation->setMode (newMode, notify);
}

void ModulatorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // This covers bypassed modulators as well: a later bypass change puts them into the active
    // lists without preparing them.
    for (auto* m : allModulators)
        m->prepareToPlay (sampleRate, samplesPerBlock);
}

void ModulatorChain::setIsVoiceStartChain (bool shouldBeVoiceStartChain)
{
    voiceStartChain = shouldBeVoiceStartChain;

    if (! voiceStartChain)
        return;

    // Only voice-start modulators may be made here from now on.
    setFactoryType (new VoiceStartModulatorFactoryType (getVoiceAmount(), (int) getMode(), parentProcessor));
    // Shows the neutral value until startVoice writes that of a voice.
    getDisplayValues().outL = 1.0f;
}

// Reads the values the voice-start modulators hold for the voice without starting anything;
// envelopes are not part of it. In gain mode, start values 0.5 at intensity 1 and 0.8 at intensity
// 0.5 give 0.5 * 0.9 = 0.45.
float ModulatorChain::getConstantVoiceValue (int voiceIndex) const
{
    if (isBypassed() || ! handler.hasActiveVoiceStartMods || ! isValidVoice (voiceIndex))
        return getInitialValue();

    float v = initialSum (getMode());

    for (auto* m : handler.activeVoiceStartList)
        if (auto* vs = dynamic_cast<VoiceStartModulator*> (m))
            v = combine (getMode(), v, vs->getVoiceStartValue (voiceIndex), *vs);

    return finish (getMode(), v);
}

// Starts the active modulators for the voice and returns the start value, in which monophonic
// envelopes are left out.
float ModulatorChain::startVoice (int voiceIndex)
{
    if (! isValidVoice (voiceIndex))
        return getInitialValue();

    activeVoices.setBit (voiceIndex);
    lastStartedVoice = voiceIndex;

    // These have to start first, because getConstantVoiceValue below reads their values for this
    // voice.
    for (auto* m : handler.activeVoiceStartList)
        static_cast<VoiceStartModulator*> (m)->startVoice (voiceIndex);

    const float c = getConstantVoiceValue (voiceIndex);
    lastVoiceValues[(size_t) voiceIndex] = c;
    getDisplayValues().outL = c;

    const auto mode = getMode();
    const bool multiplies = mode == GainMode || mode == GlobalMode;
    // When multiplying, the envelopes continue from the voice-start value. In the other modes c
    // may already be a ratio, to which nothing can be added, so the sum begins at 0 and r covers
    // the polyphonic envelopes alone.
    float r = multiplies ? c : 0.0f;
    float mono = initialSum (mode);

    for (auto* m : handler.activeEnvelopeList)
    {
        auto* e = static_cast<EnvelopeModulator*> (m);
        r = combine (mode, r, e->startVoice (voiceIndex), *e);
    }

    // Monophonic envelopes fold into a value of their own, which getMonophonicStartValue returns
    // without finish applied.
    for (auto* m : handler.activeMonophonicEnvelopeList)
    {
        auto* e = static_cast<EnvelopeModulator*> (m);
        mono = combine (mode, mono, e->startVoice (voiceIndex), *e);
    }

    monophonicStartValue = mono;
    return finish (mode, r);
}

void ModulatorChain::stopVoice (int voiceIndex)
{
    if (! isValidVoice (voiceIndex))
        return;

    activeVoices.clearBit (voiceIndex);

    // Voice-start values stay until the voice is reset: a releasing voice keeps its
    // velocity (an unset value, -1, would turn the gain negative during the release).
    for (auto* m : handler.activeEnvelopeList)
        static_cast<EnvelopeModulator*> (m)->stopVoice (voiceIndex);

    for (auto* m : handler.activeMonophonicEnvelopeList)
        static_cast<EnvelopeModulator*> (m)->stopVoice (voiceIndex);
}

void ModulatorChain::allNotesOff()
{
    // This reaches idle voices too, so an envelope's stopVoice must cope with a voice that was not
    // started.
    for (int i = 0; i < numVoices; ++i)
        stopVoice (i);
}

bool ModulatorChain::isPlaying (int voiceIndex) const
{
    if (isBypassed() || ! isValidVoice (voiceIndex))
        return false;

    // Without polyphonic envelopes nothing can sustain a release, so the bit set by startVoice and
    // cleared by stopVoice decides.
    if (! handler.hasActiveEnvelopes)
        return activeVoices[voiceIndex];

    // The first finished envelope ends the voice, even if another is still running. Monophonic
    // envelopes have no say.
    for (auto* m : handler.activeEnvelopeList)
        if (! static_cast<EnvelopeModulator*> (m)->isPlaying (voiceIndex))
            return false;

    return true;
}

// Ends the voice for good. The voice-start modulators are told here and not in stopVoice, so call
// this only when the voice has finished its release.
void ModulatorChain::reset (int voiceIndex)
{
    if (! isValidVoice (voiceIndex))
        return;

    activeVoices.clearBit (voiceIndex);

    for (auto* m : handler.activeVoiceStartList)
        static_cast<VoiceStartModulator*> (m)->stopVoice (voiceIndex);

    for (auto* m : handler.activeEnvelopeList)
        static_cast<EnvelopeModulator*> (m)->reset (voiceIndex);

    for (auto* m : handler.activeMonophonicEnvelopeList)
        static_cast<EnvelopeModulator*> (m)->reset (voiceIndex);
}

void ModulatorChain::handleQuorEvent (const QuorEvent& e)
{
    EnvelopeModulator::handleQuorEvent (e);

    // Events are not replayed: a modulator that is bypassed now misses this one even if it is
    // activated later in the block.
    for (auto* m : handler.activeAllList)
        m->handleQuorEvent (e);
}

bool ModulatorChain::hasVoiceModulation() const noexcept
{
    // Monophonic envelopes count here and in hasMonophonicModulation, since startVoice triggers
    // them as well.
    return ! isBypassed() && (handler.hasActiveVoiceStartMods || handler.hasActiveEnvelopes || handler.hasActiveMonophonicEnvelopes);
}

bool ModulatorChain::hasMonophonicModulation() const noexcept
{
    return ! isBypassed() && (handler.hasActiveTimeVariantMods || handler.hasActiveMonophonicEnvelopes);
}

//==============================================================================

ModulatorChain::ModulatorChainHandler::ModulatorChainHandler (ModulatorChain& c)
    : BypassListener (c.getMainController()->getRootDispatcher()), tableValueConverter (Table::getDefaultTextValue), chain (c)
{
}

// The lists hold plain pointers. The modulators belong to the chain's owned arrays, which outlive
// the handler because it is declared last.
ModulatorChain::ModulatorChainHandler::~ModulatorChainHandler()
{
    activeVoiceStartList.clear();
    activeTimeVariantList.clear();
    activeEnvelopeList.clear();
    activeMonophonicEnvelopeList.clear();
    activeAllList.clear();
}

// Picks the family list, then checks it and the overall list before touching either, so a
// modulator cannot end up in just one. The overall limit can strike first: with three families
// full (93 modulators), the fourth gets 2 more.
bool ModulatorChain::ModulatorChainHandler::activate (Modulator* m)
{
    auto* env = dynamic_cast<EnvelopeModulator*> (m);
    auto& family = dynamic_cast<VoiceStartModulator*> (m) != nullptr ? activeVoiceStartList
                 : env == nullptr                                   ? activeTimeVariantList
                 : env->isInMonophonicMode()                        ? activeMonophonicEnvelopeList
                                                                    : activeEnvelopeList;

    if ((family.isFull() && ! family.contains (m)) || (activeAllList.isFull() && ! activeAllList.contains (m)))
        return false;

    family.insert (m);
    activeAllList.insert (m);
    return true;
}

// Tries all the lists, because an envelope may have changed its monophonic mode since it was
// activated. Call refresh afterwards under the same lock: removal moves the last item into the gap
// and leaves the flags stale.
void ModulatorChain::ModulatorChainHandler::deactivate (Modulator* m)
{
    activeAllList.remove (m);
    activeVoiceStartList.remove (m);
    activeTimeVariantList.remove (m);
    activeEnvelopeList.remove (m);
    activeMonophonicEnvelopeList.remove (m);
}

void ModulatorChain::ModulatorChainHandler::refresh()
{
    hasActiveVoiceStartMods = activeVoiceStartList.size() > 0;
    hasActiveEnvelopes = activeEnvelopeList.size() > 0;
    hasActiveTimeVariantMods = activeTimeVariantList.size() > 0;
    hasActiveMonophonicEnvelopes = activeMonophonicEnvelopeList.size() > 0;
    hasActiveMods = activeAllList.size() > 0;

    // The sort key is the position in allModulators, so a new modulator must be inserted there
    // before refresh runs; otherwise its index is -1 and it sorts to the front.
    auto order = [this] (Modulator* m) { return chain.allModulators.indexOf (m); };
    activeVoiceStartList.sort (order);
    activeTimeVariantList.sort (order);
    activeEnvelopeList.sort (order);
    activeAllList.sort (order);
}

// Takes over the modulator and may delete it, so the caller must not rely on its pointer
// afterwards. Colour, preparation and parent are set before the lock is taken, which keeps the
// locked part short.
void ModulatorChain::ModulatorChainHandler::add (Processor* newProcessor, Processor* sibling)
{
    auto* m = dynamic_cast<Modulator*> (newProcessor);

    if (m == nullptr)
    {
        jassertfalse; // only modulators belong here
        return;
    }

    m->setColour (chain.getColour());

    // A rate of -1 means the chain is not prepared yet; its own prepareToPlay reaches the
    // modulator later.
    if (chain.getSampleRate() != -1.0)
        m->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());

    m->setParentProcessor (&chain);
    bool added = false;

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());

        // A modulator that arrives bypassed joins inactive; its bypass change activates it.
        if (m->isBypassed() || activate (m))
        {
            added = true;
            m->setLiveFlagRecursive (chain.isLive());

            // The family array owns the modulator, while allModulators only records the order.
            if (dynamic_cast<VoiceStartModulator*> (m) != nullptr)
                chain.voiceStartModulators.add (m);
            else if (dynamic_cast<EnvelopeModulator*> (m) != nullptr)
                chain.envelopeModulators.add (m);
            else
                chain.variantModulators.add (m);

            // A null sibling has index -1, which makes insert append. With a sibling at index 2
            // the new modulator takes 2 and the sibling moves to 3.
            chain.allModulators.insert (chain.allModulators.indexOf (dynamic_cast<Modulator*> (sibling)), m);
            refresh();
        }
    }

    if (! added)
    {
        juce::Logger::writeToLog ("Modulator chain " + chain.getId() + ": no room for another active modulator, " + m->getId() + " was not added");
        delete m;
        return;
    }

    m->addBypassListener (this, dispatch::DispatchType::sync);

    if (auto* tables = dynamic_cast<LookupTableProcessor*> (m))
    {
        const auto mode = chain.getMode();
        tables->addValueConverter (makeTableTextFor (*m, tableValueConverter, mode == PitchMode || mode == PanMode), m);
    }

    notifyListeners (ProcessorAdded, m);
    notifySecondaryListeners (ProcessorAdded, m);
}

void ModulatorChain::ModulatorChainHandler::remove (Processor* p, bool deleteProcessor)
{
    // These listeners are told while the modulator still exists; the secondary ones hear of it
    // after the deletion and therefore get nullptr.
    notifyListeners (ProcessorDeleted, p);
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr || ! chain.allModulators.contains (m))
        return;

    m->removeBypassListener (this);

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        m->setLiveFlagRecursive (false);
        deactivate (m);
        chain.allModulators.removeAllInstancesOf (m);
        // Passing false releases the modulator without deleting it. Deletion waits until the lock
        // is gone, or is left to the caller, who then owns the modulator.
        chain.voiceStartModulators.removeObject (m, false);
        chain.envelopeModulators.removeObject (m, false);
        chain.variantModulators.removeObject (m, false);
        refresh();
    }

    if (deleteProcessor)
        delete m;

    notifySecondaryListeners (ProcessorDeleted, nullptr);
}

void ModulatorChain::ModulatorChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);
    juce::OwnedArray<Modulator> toDelete;
    // Reserved before locking, so that moving the modulators over does not allocate while the
    // audio thread may be waiting.
    toDelete.ensureStorageAllocated (chain.allModulators.size());

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        activeVoiceStartList.clear();
        activeTimeVariantList.clear();
        activeEnvelopeList.clear();
        activeMonophonicEnvelopeList.clear();
        activeAllList.clear();
        refresh();

        // The modulators move to toDelete, whose destructor deletes them on return, after the lock
        // has been released.
        for (auto* list : { &chain.envelopeModulators, &chain.variantModulators, &chain.voiceStartModulators })
            for (int i = list->size(); --i >= 0;)
                toDelete.add (list->removeAndReturn (i));

        chain.allModulators.clear();
    }

    for (auto* m : toDelete)
        m->removeBypassListener (this);
}

void ModulatorChain::ModulatorChainHandler::bypassStateChanged (Processor* p, bool bypassed)
{
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr || ! chain.allModulators.contains (m))
        return;

    bool refused = false;

    {
        // The audio thread iterates these lists.
        const juce::ScopedLock sl (chain.getMainController()->getAudioLockSection());
        // Removing first also lets an envelope move to another family list if its mode has
        // changed.
        deactivate (m);

        if (! bypassed)
            refused = ! activate (m);

        refresh();
    }

    // The modulator remains a child of the chain here, unlike in add. Logging waits until the
    // audio lock is released.
    if (refused)
        juce::Logger::writeToLog ("Modulator chain " + chain.getId() + ": no room for another active modulator, " + m->getId() + " stays inactive");

    notifyListeners (ProcessorBypassChanged, p);
    notifySecondaryListeners (ProcessorBypassChanged, p);
}

} // namespace quor
