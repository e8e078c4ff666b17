/*
 * Keeps two lists of events, the note-ons it let through and the note-offs that followed, so that
 * a choke from another member of the group can end those notes. processQuorEvent drops note-ons
 * outside the key range, fills the lists and then sends the choke message for its own note-on.
 * chokeMessageSent is the receiving end: it walks both lists against the owning synth and empties
 * them. Both run on the audio thread and share the lists without a lock, while the attributes
 * reach them through atomics.
 */
#include "modules/midi/ChokeGroupProcessor.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/ModulatorSynth.h"

#include <cmath>

namespace quor
{

namespace
{
const juce::Identifier chokeGroupId ("ChokeGroup"), loKeyId ("LoKey"), hiKeyId ("HiKey"), killVoiceId ("KillVoice");

// The fraction is cut off, not rounded: 60.9 becomes key 60, and 200 becomes 127.
int toKey (float value) noexcept { return juce::jlimit (0, 127, (int) value); }
} // namespace

ChokeGroupProcessor::ChokeGroupProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id),
      fullListMessage ("Choke group processor " + id + ": no room for another held note, the event was not stored")
{
    // The order must be that of the Parameters enum, because saving and loading look up
    // parameterNames by the attribute's index.
    for (auto* name : { &chokeGroupId, &loKeyId, &hiKeyId, &killVoiceId })
        parameterNames.add (*name);

    updateParameterSlots();

    if (mc != nullptr)
    {
        const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock);
        mc->getEventIdHandler().addChokeListener (this);
    }
}

ChokeGroupProcessor::~ChokeGroupProcessor()
{
    if (auto* mc = getMainController())
    {
        const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock);
        mc->getEventIdHandler().removeChokeListener (this);
    }
}

//==============================================================================
float ChokeGroupProcessor::getAttribute (int index) const
{
    switch (index)
    {
        case ChokeGroup: return (float) getChokeGroup();
        case LoKey:      return (float) loKey.load();
        case HiKey:      return (float) hiKey.load();
        case KillVoice:  return killVoice.load() ? 1.0f : 0.0f;
        default:         return -1.0f;
    }
}

float ChokeGroupProcessor::getDefaultValue (int index) const
{
    switch (index)
    {
        case ChokeGroup: return 0.0f;
        case LoKey:      return 0.0f;
        case HiKey:      return 127.0f;
        case KillVoice:  return 1.0f;
        default:         return -1.0f;
    }
}

void ChokeGroupProcessor::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case ChokeGroup:
            // Limited as a float first so that the cast to int stays in range: 1000000 becomes
            // 1000 and then group 16, -0.5 becomes 0.
            setChokeGroup (juce::jlimit (0, maxChokeGroup, (int) juce::jlimit (-1.0f, 1000.0f, value)));
            break;

        case LoKey:
        {
            const int k = toKey (value);
            loKey.store (k);

            if (k > hiKey.load())
                hiKey.store (k);

            break;
        }

        case HiKey:
        {
            const int k = toKey (value);
            hiKey.store (k);

            if (k < loKey.load())
                loKey.store (k);

            break;
        }

        case KillVoice:
            killVoice.store (value > 0.5f);
            break;

        default:
            break;
    }
}

//==============================================================================
ModulatorSynth* ChokeGroupProcessor::getOwnerSynth() const noexcept
{
    auto* chain = getParentProcessor();
    // The expected nesting is synth, chain, processor. A missing parent, or one that is no
    // ModulatorSynth, gives null, and chokeMessageSent then only empties the lists.
    return dynamic_cast<ModulatorSynth*> (chain != nullptr ? chain->getParentProcessor() : nullptr);
}

void ChokeGroupProcessor::reportFullList() noexcept
{
    // The message is made at construction: the record copies it without allocating.
    if (fullListReported)
        return;

    // One flag serves both lists and nothing here resets it, so a list that stays full cannot
    // flood the log from the audio thread.
    fullListReported = true;

    if (auto* mc = getMainController())
        mc->getDebugLogger().logMessage (fullListMessage);
}

void ChokeGroupProcessor::processQuorEvent (QuorEvent& e)
{
    switch (e.getType())
    {
        case QuorEvent::Type::AllNotesOff:
            activeNotes.clear();
            heldNoteOffs.clear();
            return;

        case QuorEvent::Type::Controller:
            if (e.getControllerNumber() == 64)
            {
                sustainDown = e.getControllerValue() > 64;

                if (! sustainDown)
                    heldNoteOffs.clear();
            }

            return;

        case QuorEvent::Type::NoteOn:
        {
            // The range is tested on the transposed key: note 60 with a transposition of 12 counts
            // as 72.
            const int n = e.getNoteNumber() + e.getTransposeAmount();

            if (n < loKey.load() || n > hiKey.load())
                e.ignoreEvent (true);

            break;
        }

        default:
            break;
    }

    // Group 0 still filters by key range above, but from here on nothing is tracked or choked.
    if (e.isIgnored() || getChokeGroup() == 0)
        return;

    if (e.isNoteOn())
    {
        // Stored before the choke message goes out; a note that finds no room returns early and so
        // chokes nobody.
        if (! activeNotes.insert (e))
        {
            // An untracked note could never be choked: it does not play.
            e.ignoreEvent (true);
            reportFullList();
            return;
        }

        if (auto* mc = getMainController())
            mc->getEventIdHandler().sendChokeMessage (this, e);
    }
    else if (e.isNoteOff())
    {
        const int id = e.getEventId();
        // Matched by event id, so two strikes of the same key stay apart. The note moves to the
        // note-off list, which lets a choke still reach its release.
        activeNotes.removeFirstMatch ([id] (const QuorEvent& stored) { return stored.getEventId() == id; });

        if (! heldNoteOffs.insert (e))
            reportFullList();
    }
}

void ChokeGroupProcessor::chokeMessageSent()
{
    auto* synth = getOwnerSynth();

    if (synth != nullptr)
    {
        const bool kill = killVoice.load();

        for (int i = 0; i < activeNotes.size(); ++i)
        {
            const auto& on = activeNotes[i];

            if (kill)
            {
                synth->killNote (on.getNoteNumber());
            }
            else
            {
                // Built from the stored note-on and given its event id, so that it belongs to that
                // very note; timestamp 0 puts it at the start of the block.
                QuorEvent off (QuorEvent::Type::NoteOff, (uint8_t) on.getNoteNumber(), 0, (uint8_t) on.getChannel());
                off.setEventId (on.getEventId());
                off.setTimestamp (0);
                synth->handleNoteOff (off);
            }
        }

        for (int i = 0; i < heldNoteOffs.size(); ++i)
        {
            if (kill)
                synth->killNote (heldNoteOffs[i].getNoteNumber());
            else
                synth->handleNoteOff (heldNoteOffs[i]);
        }
    }

    // Emptied even without a synth, or notes already dealt with would use up the room.
    activeNotes.clear();
    heldNoteOffs.clear();
}

//==============================================================================
juce::ValueTree ChokeGroupProcessor::saveToValueTree() const
{
    auto v = MidiProcessor::saveToValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    return v;
}

void ChokeGroupProcessor::loadFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::loadFromValueTree (v);

    // A missing key keeps the value the processor has; LoKey before HiKey keeps the pair.
    for (int i = 0; i < numParameters; ++i)
        if (v.hasProperty (parameterNames[i]))
            setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (parameterNames[i])));
}

} // namespace quor
