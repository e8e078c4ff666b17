/*
 * Chooses which sample groups sound, works out their gains and crossfades, and collects the sounds
 * a note may start. Event id -1 addresses the sampler's own atomic state; another id gets a slot
 * in a fixed array that endGroupBlock() empties. The collector takes its group from the sampler's
 * selectionState and looks it up in per-group lists, which an async update rebuilds from the
 * sounds' RRGroup property. New lists are built outside the collector's lock and swapped in under
 * it. Gains and lists count groups from 1, while mask bits count from 0.
 */
#include "modules/sampler/GroupedRoundRobinCollector.h"

#include "core/main_controller/MainController.h"
#include "tools/complex_data/Table.h"

#include <cmath>

namespace quor
{

//==============================================================================
bool ModulatorSampler::GroupState::isGroupEnabled (int group) const noexcept
{
    // The range test must come first, because shifting a 64-bit value by 64 or more is undefined.
    // With mask 5 (bits 0 and 2), group 2 gives 5 >> 2 = 1, so it is enabled.
    return juce::isPositiveAndBelow (group, 64) && ((groupMask >> group) & 1u) != 0;
}

void ModulatorSampler::GroupState::setGroupEnabled (int group, bool shouldBeEnabled) noexcept
{
    if (! juce::isPositiveAndBelow (group, 64))
        return;

    // The 1 is widened before the shift: an int would not reach bits 32 to 63.
    const auto bit = (juce::uint64) 1 << group;
    groupMask = shouldBeEnabled ? (groupMask | bit) : (groupMask & ~bit);
}

ModulatorSampler::GroupState ModulatorSampler::SharedGroupState::load() const noexcept
{
    // The fields are loaded one by one, not as one atomic snapshot. The counts are clamped before
    // they are narrowed, as 256 would otherwise wrap to 0.
    GroupState s;
    s.groupMask = groupMask.load();
    s.useCurrentGroup = useCurrentGroup.load();
    s.numActiveGroups = (juce::uint8) juce::jlimit (0, 255, numActiveGroups.load());
    s.currentGroup = (juce::uint8) juce::jlimit (0, 255, currentGroup.load());
    return s;
}

void ModulatorSampler::SharedGroupState::store (const GroupState& s) noexcept
{
    groupMask.store (s.groupMask);
    useCurrentGroup.store (s.useCurrentGroup);
    numActiveGroups.store (s.numActiveGroups);
    currentGroup.store (s.currentGroup);
}

//==============================================================================
ModulatorSampler::EventGroupState* ModulatorSampler::findOrAddEventSlot (int eventId, const GroupState& initial)
{
    // Entries past numEventGroupStates are leftovers of earlier blocks and must not match. For an
    // id that has a slot already, the initial state is ignored.
    for (int i = 0; i < numEventGroupStates; ++i)
        if (eventGroupStates[(size_t) i].eventId == eventId)
            return &eventGroupStates[(size_t) i];

    if (numEventGroupStates >= maxEventGroupStates)
    {
        // The message was built at construction: copying it allocates nothing.
        getMainController()->getDebugLogger().logMessage (eventSlotsFullMessage);
        return nullptr;
    }

    auto& slot = eventGroupStates[(size_t) numEventGroupStates++];
    slot.eventId = eventId;
    slot.state = initial;
    return &slot;
}

bool ModulatorSampler::setActiveGroupForEventId (int eventId, int group)
{
    // Groups count from 1, so with 4 groups number 4 is accepted and 5 refused.
    if (group > rrGroupAmount.load())
        return false;

    const auto g = (juce::uint8) juce::jlimit (0, 255, group);

    if (eventId == -1)
    {
        // Only the current group changes here; the mask and its flags stay as they were.
        groupState.currentGroup.store (g);
        return true;
    }

    GroupState state;
    state.currentGroup = g;

    auto* slot = findOrAddEventSlot (eventId, state);

    if (slot == nullptr)
        return false;

    // An existing slot came back with its old contents, so the whole state is replaced, including
    // a mask set earlier for this event.
    slot->state = state;
    return true;
}

int ModulatorSampler::getActiveRRGroupForEventId (int eventId) const noexcept
{
    for (int i = 0; i < numEventGroupStates; ++i)
        if (eventGroupStates[(size_t) i].eventId == eventId)
            return eventGroupStates[(size_t) i].state.currentGroup;

    // An event without a slot of its own follows the sampler's current group.
    return groupState.currentGroup.load();
}

void ModulatorSampler::applyMultiGroupIndex (GroupState& state, int group, bool enabled) noexcept
{
    if (group == -1)
    {
        // Group -1 switches the whole mask at once. The count becomes 0 both ways, which
        // getVoiceGroupMultiplier() raises to 1 and calculateCrossfadeModulation() takes as "do
        // not wrap the index".
        state.groupMask = enabled ? ~(juce::uint64) 0 : (juce::uint64) 0;
        state.useCurrentGroup = ! enabled;
        state.numActiveGroups = 0;
        return;
    }

    if (! juce::isPositiveAndBelow (group, 64))
        return;

    state.setGroupEnabled (group, enabled);
    // Disabling falls back to the current group only once the mask is empty: with groups 2 and 5
    // on, switching off 2 keeps the mask in use, switching off 5 as well ends it.
    state.useCurrentGroup = enabled ? false : state.isMaskEmpty();

    // Counted per call, whether the bit changed or not.
    const auto n = juce::jlimit (0, 255, (int) state.numActiveGroups + (enabled ? 1 : -1));
    state.numActiveGroups = (juce::uint8) n;
}

// Runs the change on the state the id addresses. The result is false only when the event needs a
// new slot and none is free; the change is then not run.
template <typename Change>
bool ModulatorSampler::changeGroupState (int eventId, Change&& change)
{
    if (eventId == -1)
    {
        // The sampler's own state: a copy changed and stored field by field.
        auto state = groupState.load();
        change (state);
        groupState.store (state);
        return true;
    }

    // Only the event's own slot changes; the sampler's state stays as it is.
    auto* slot = findOrAddEventSlot (eventId, GroupState());

    if (slot == nullptr)
        return false;

    change (slot->state);
    return true;
}

bool ModulatorSampler::setMultiGroupIndexForEventId (int eventId, int group, bool enabled)
{
    if (! changeGroupState (eventId, [this, group, enabled] (GroupState& state) { applyMultiGroupIndex (state, group, enabled); }))
        return false;

    // Judged after the change has been applied: with 4 groups, group 4 gives true (3 < 4) and
    // group 5 gives false.
    return group - 1 < rrGroupAmount.load();
}

bool ModulatorSampler::setMultiGroupIndexArray (const std::array<int, 128>& values, int count, int eventId)
{
    return changeGroupState (eventId, [&values, count] (GroupState& target) {
        // The mask has 64 bits, so only the first 64 of the 128 entries count; -1 marks a group as
        // off.
        for (int i = 0; i < 64; ++i)
        {
            const bool on = values[(size_t) i] != -1;
            target.setGroupEnabled (i, on);

            // Bits not yet visited may still be old ones, but after the last pass the flag is true
            // exactly when no entry was on.
            if (on)
                target.useCurrentGroup = false;
            else if (target.isMaskEmpty())
                target.useCurrentGroup = true;
        }

        // The count is the caller's number, not a tally of the enabled entries.
        target.numActiveGroups = (juce::uint8) juce::jlimit (0, 255, count);
    });
}

void ModulatorSampler::endGroupBlock() noexcept
{
    // A slot serves the note-ons of its block only; the sampler's state is not touched.
    numEventGroupStates = 0;
}

//==============================================================================
void ModulatorSampler::setRRGroupVolume (int group, float gainDecibels) noexcept
{
    // Decibels become a linear factor: -6 gives 10^(-0.3), about 0.5, and -100 or less gives
    // silence.
    auto gain = gainDecibels > -100.0f ? std::pow (10.0f, gainDecibels / 20.0f) : 0.0f;

    if (group == -1)
        group = groupState.currentGroup.load();

    // From the first call on, getCurrentGroupGain() reads the gain table instead of returning 1,
    // even if this group is out of range.
    groupGainsEnabled.store (true);

    // Infinite, NaN and denormal gains are stored as 0.
    if (group >= 1 && group <= numGroupGains.load())
        groupGains[(size_t) (group - 1)].store (std::isnormal (gain) ? gain : 0.0f);
}

float ModulatorSampler::getRRGroupGain (int group) const noexcept
{
    return group >= 1 && group <= numGroupGains.load() ? groupGains[(size_t) (group - 1)].load() : 0.0f;
}

float ModulatorSampler::getCurrentGroupGain() const noexcept
{
    // Crossfading takes precedence over the group volumes. Without an active modulator in the fade
    // chain there is nothing to fade, hence unity gain.
    if (crossfadeGroups.load())
        return groupFadeChain->isBypassed() || groupFadeChain->getHandler()->getNumProcessors() == 0 ? 1.0f : crossfadeValue;

    if (groupGainsEnabled.load())
        return getRRGroupGain (groupState.currentGroup.load());

    return 1.0f;
}

int ModulatorSampler::getVoiceGroupMultiplier() const noexcept
{
    // A crossfade counts all groups, so 4 groups give 4 whatever the mask says.
    return crossfadeGroups.load() ? juce::jmax (1, rrGroupAmount.load()) : juce::jmax (1, groupState.numActiveGroups.load());
}

float ModulatorSampler::getCrossfadeTableValue (int groupIndex, float position) const noexcept
{
    auto* t = dynamic_cast<SampleLookupTable*> (const_cast<ModulatorSampler*> (this)->getTable (groupIndex));
    return t != nullptr ? t->getInterpolatedValue ((double) juce::jlimit (0.0f, 1.0f, position), juce::dontSendNotification) : 0.0f;
}

// Yields the fade in one of two forms: a buffer with a gain per sample when the modulation moves
// within the block, or nullptr with a single gain left in crossfadeValue.
const float* ModulatorSampler::calculateCrossfadeModulation (int voiceIndex, int startSample, int numSamples, int groupIndex) noexcept
{
    // The early exits leave crossfadeValue at its previous value.
    if (! crossfadeGroups.load() || numSamples <= 0)
        return nullptr;

    // Wraps the index into the active groups: with 3 active, index 4 becomes 1. Testing for at
    // least 1 also prevents a modulo by zero.
    if (const auto active = groupState.numActiveGroups.load(); ! groupState.useCurrentGroup.load() && active >= 1)
        groupIndex %= active;

    if (! juce::isPositiveAndBelow (groupIndex, 8))
        return nullptr;

    auto* entry = getModulationChain (3);
    auto* table = dynamic_cast<SampleLookupTable*> (getTable (groupIndex));
    auto lookup = [table] (float v) {
        return table != nullptr ? table->getInterpolatedValue ((double) juce::jlimit (0.0f, 1.0f, v), juce::dontSendNotification) : 0.0f;
    };

    // Only the first and last values are compared; a difference below 0.0001 makes the block count
    // as constant.
    if (auto* values = entry->getWritePointer (startSample); values != nullptr && std::abs (values[0] - values[numSamples - 1]) >= 1.0e-4f)
    {
        // The chain's buffer is overwritten in place: modulation values go in, table gains come
        // out.
        for (int i = 0; i < numSamples; ++i)
            values[i] = lookup (values[i]);

        // The buffer already carries the fade, so the single gain must be neutral.
        crossfadeValue = 1.0f;
        return values;
    }

    const auto* values = entry->getReadPointer (startSample);
    crossfadeValue = lookup (values != nullptr ? values[0] : entry->getConstantVoiceValue (voiceIndex));
    return nullptr;
}

//==============================================================================
void ModulatorSampler::setSortByRRGroup (bool shouldSort)
{
    if (shouldSort == (getSoundCollector() != nullptr))
        return;

    std::unique_ptr<SoundCollectorBase> next;

    // Built before the audio lock is taken, so that the lock covers just a pointer swap.
    if (shouldSort)
        next = std::make_unique<GroupedRoundRobinCollector> (*this);

    {
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        std::swap (soundCollector, next);
    }

    // The collector that was in use goes outside the lock.
    next.reset();
}

ModulatorSampler::GroupedRoundRobinCollector* ModulatorSampler::getSoundCollector() const noexcept
{
    return dynamic_cast<GroupedRoundRobinCollector*> (soundCollector.get());
}

void ModulatorSampler::clearCollectorSounds()
{
    if (auto* c = getSoundCollector())
    {
        // The lists are emptied at once, and the update then refills them from the sounds present
        // when it runs.
        c->clearSounds();
        c->triggerAsyncUpdate();
    }
}

//==============================================================================
ModulatorSampler::GroupedRoundRobinCollector::GroupedRoundRobinCollector (ModulatorSampler& s) : sampler (&s)
{
    s.getSampleMap()->addListener (this);
    triggerAsyncUpdate();
}

ModulatorSampler::GroupedRoundRobinCollector::~GroupedRoundRobinCollector()
{
    // Comes first, so that no rebuild can run on a collector that is being destroyed.
    cancelPendingUpdate();

    if (auto* s = sampler.get())
        if (auto* map = s->getSampleMap())
            map->removeListener (this);
}

void ModulatorSampler::GroupedRoundRobinCollector::samplePropertyWasChanged (ModulatorSynthSound*, const juce::Identifier& id, const juce::var&)
{
    // Other properties do not move a sound to another list.
    if (id == ModulatorSamplerSound::Ids::RRGroup)
        triggerAsyncUpdate();
}

void ModulatorSampler::GroupedRoundRobinCollector::handleAsyncUpdate()
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    const auto n = (int) s->getAttribute (RRGroupAmount);
    std::vector<SoundList> next ((size_t) juce::jmax (0, n));

    if (n >= 1)
    {
        s->forEachSound ([&next, n] (ModulatorSamplerSound& sound) {
            const auto g = (int) sound.getSampleProperty (ModulatorSamplerSound::Ids::RRGroup);

            // A sound whose group lies outside 1 to n goes into no list and is never collected.
            if (g >= 1 && g <= n)
                next[(size_t) (g - 1)].push_back (&sound);

            return true;
        });
    }

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        // The old lists end up in next, which outlives this scope, so they are released after the
        // lock.
        std::swap (groups, next);
    }
}

void ModulatorSampler::GroupedRoundRobinCollector::clearSounds()
{
    std::vector<SoundList> none;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        std::swap (groups, none);
    }
}

int ModulatorSampler::GroupedRoundRobinCollector::getNumGroups() const
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);
    return (int) groups.size();
}

int ModulatorSampler::GroupedRoundRobinCollector::getNumSoundsInGroup (int group) const
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);
    return group >= 1 && group <= (int) groups.size() ? (int) groups[(size_t) (group - 1)].size() : 0;
}

void ModulatorSampler::GroupedRoundRobinCollector::collectSounds (const QuorEvent& e, FixedPointerStack<ModulatorSynthSound>& stack)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    // A thread that holds the write side already does not take the read side too. The flag is kept
    // so that entering and leaving stay paired.
    const bool isWriter = lock.writeAccessIsLockedByCurrentThread();

    if (! isWriter)
        lock.enterRead();

    // Group 0, or one beyond the lists, collects nothing.
    const int g = s->selectionState.currentGroup;
    bool overflowed = false;

    if (g >= 1 && g <= (int) groups.size())
    {
        const auto velocity = (float) e.getVelocity() / 127.0f;

        for (auto& sound : groups[(size_t) (g - 1)])
        {
            auto* ms = static_cast<ModulatorSamplerSound*> (sound.get());

            if (ms->isDeletePending() || ! s->soundCanBePlayed (ms, e.getChannel(), e.getNoteNumber(), velocity))
                continue;

            // A full stack refuses the sound (it never overwrites one already chosen).
            if (! stack.push (ms))
            {
                overflowed = true;
                break;
            }
        }
    }

    if (! isWriter)
        lock.exitRead();

    // Logged after the lock is released, and at most once per call however many sounds were left
    // over.
    if (overflowed)
    {
        numStackOverflows.fetch_add (1);
        s->getMainController()->getDebugLogger().logMessage (s->soundStackFullMessage);
    }
}

} // namespace quor
