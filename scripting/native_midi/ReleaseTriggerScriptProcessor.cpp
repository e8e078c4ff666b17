/*
 * Swallows incoming notes and answers a key's release with a new note-on built from the stored
 * one. onNoteOn fills a holder and a start time per key; onNoteOff empties that holder, scales the
 * velocity by the factor from computeAttenuation and sends the result through one reused holder.
 * onInit has to run before any note, as it makes the holders. onControl passes the control values
 * on through atomics that the note callbacks read.
 */
#include "scripting/native_midi/ReleaseTriggerScriptProcessor.h"

#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor
{

ReleaseTriggerScriptProcessor::ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

ReleaseTriggerScriptProcessor::~ReleaseTriggerScriptProcessor()
{
    // A pending update would call updateVisibility on this object, so it is cancelled before
    // anything is released.
    visibilityUpdater.cancelPendingUpdate();
    // The var holds a second reference to the release holder; both must go for the holder to be
    // freed.
    releaseHolderValue = juce::var();
    releaseHolder = nullptr;

    for (auto& h : noteOnHolders)
        h = nullptr;
}

void ReleaseTriggerScriptProcessor::initialise()
{
    HardcodedScriptProcessor::initialise();
    followMpeState (getMainController());
}

void ReleaseTriggerScriptProcessor::onInit()
{
    if (releaseHolder == nullptr)
    {
        releaseHolder = new ScriptingObjects::ScriptingMessageHolder (this);
        // Wrapped once here so that onNoteOff can pass the same var at every release.
        releaseHolderValue = juce::var (releaseHolder.get());

        for (auto& h : noteOnHolders)
            h = new ScriptingObjects::ScriptingMessageHolder (this);
    }

    // A key held across a new onInit loses its stored note, so its later note-off plays nothing.
    for (auto& h : noteOnHolders)
        h->setMessage (QuorEvent());

    releaseHolder->setMessage (QuorEvent());

    content->setHeight (100);
    content->setName ("Release Trigger");

    timeAttenuateButton = addButton ("TimeAttenuate", 0, 0);
    timeKnob = addKnob ("Time", 0, 50);

    if (auto* knob = dynamic_cast<ScriptSlider*> (timeKnob))
        knob->setRange (0.0, 20.0, 0.1); // seconds

    // The table component's own table becomes table data 0 (the one the signal path reads),
    // and its points are saved with the component.
    timeTableComponent = addTable ("TimeTable", 140, 0);

    if (timeTableComponent != nullptr)
    {
        timeTableComponent->setPropertyValue (ScriptComponent::width, 480, juce::dontSendNotification);
        timeTableComponent->setPropertyValue (ScriptComponent::height, 100, juce::dontSendNotification);
        timeTableComponent->registerAtParent (0);
    }

    // Must follow registerAtParent, which puts the component's table at index 0. If this ends up
    // null, computeAttenuation gives 1.
    timeTable = dynamic_cast<SampleLookupTable*> (getTable (0));

    attenuation.store (1.0f);
    timeDifference = 0.0;
    noteOnTimes.fill (0.0);
}

void ReleaseTriggerScriptProcessor::onNoteOn()
{
    Message->ignoreEvent (true);

    const int key = keyOf (Message->getNoteNumber());
    // A repeated note-on of a key overwrites both the note and its start time, so only the latest
    // one is replayed.
    noteOnHolders[(size_t) key]->setMessage (*getCurrentMidiEvent());
    noteOnTimes[(size_t) key] = Engine->getUptime();
}

float ReleaseTriggerScriptProcessor::computeAttenuation (int key)
{
    if (! timeAttenuate.load() || timeTable == nullptr)
        return 1.0f;

    auto window = timeSeconds.load();

    if (window <= 0.0)
        window = 1.0;

    // The position is clamped to the table's range: with a Time of 20 s, a key held for 5 s reads
    // at 0.25 and one held for 30 s reads at 1.
    timeDifference = juce::jlimit (0.0, 1.0, (Engine->getUptime() - noteOnTimes[(size_t) key]) / window);
    return timeTable->getInterpolatedValue (timeDifference, juce::sendNotificationAsync);
}

void ReleaseTriggerScriptProcessor::onNoteOff()
{
    Message->ignoreEvent (true);

    const int key = keyOf (Message->getNoteNumber());
    auto& holder = *noteOnHolders[(size_t) key];
    // Copied before the holder is cleared below, since the rest of the method works on the copy.
    auto stored = holder.getMessageCopy();

    // Each note-on plays once: a second note-off (or one of a key never played) finds nothing.
    holder.setMessage (QuorEvent());

    if (! stored.isNoteOn())
        return;

    const auto factor = computeAttenuation (key);
    attenuation.store (factor);

    const int sourceVelocity = isMpeEnabled() ? Message->getVelocity() : stored.getVelocity();
    // The cast drops the fraction: velocity 100 with factor 0.256 gives 25, and velocity 1 with
    // factor 0.9 gives 0, which plays nothing.
    const int velocity = (int) ((float) sourceVelocity * factor);

    if (velocity <= 0)
        return;

    stored.setVelocity ((uint8_t) juce::jmin (127, velocity));
    // The note-off's time; of the stored flags only the artificial one stays (the stored
    // note-on was swallowed, its copy must not be).
    stored.ignoreEvent (false);
    stored.setTimestamp ((int) ((juce::uint32) getCurrentMidiEvent()->getTimestamp() & QuorEvent::timestampMask));
    releaseHolder->setMessage (stored);
    Synth->addMessageFromHolder (releaseHolderValue);
}

void ReleaseTriggerScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == timeAttenuateButton)
    {
        timeAttenuate.store (toBoundedInt (value, 0, 1, 0) == 1);

        // The components are changed on the message thread only; a call from another thread defers
        // the change to the async updater.
        if (juce::MessageManager::existsAndIsCurrentThread())
            updateVisibility();
        else
            visibilityUpdater.triggerAsyncUpdate();
    }
    else if (component == timeKnob)
    {
        timeSeconds.store (toBoundedDouble (value, 0.0, 20.0, 0.0));
    }
}

void ReleaseTriggerScriptProcessor::updateVisibility()
{
    // The switch is read when the update runs, so a deferred update shows its latest state, not
    // the one that triggered it.
    for (auto* c : { timeKnob, static_cast<ScriptComponent*> (timeTableComponent) })
        if (c != nullptr)
            c->setScriptProperty ("visible", timeAttenuate.load());
}

} // namespace quor
