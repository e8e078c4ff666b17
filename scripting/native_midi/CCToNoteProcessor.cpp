#include "scripting/native_midi/CCToNoteProcessor.h"

#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptingApiContent.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int numSelectableControllers = 126;
constexpr int maxGroupCount = 1 << 20;

juce::String makeControllerItems()
{
    juce::StringArray items;

    for (int i = 1; i <= numSelectableControllers; ++i)
        items.add ("CC " + juce::String (i));

    return items.joinIntoString ("\n");
}
} // namespace

CCToNoteProcessor::CCToNoteProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth),
      random (juce::Random::getSystemRandom().nextInt64())
{
}

void CCToNoteProcessor::onInit()
{
    currentNote = -1;
    groupCount.store (1);
    lastPairIndex = 0;
    pairIndex = 0;
    selectedController.store (0);
    pairToggle = false;
    activeGroup.store (0);
    random.setSeedRandomly();

    content->setHeight (80);
    bypassButton = addButton ("Bypass", 0, 0);
    ccSelector = addComboBox ("ccSelector", 309, 15);

    // The whole list at once: a restore runs onInit again on the same combo box.
    if (ccSelector != nullptr)
    {
        ccSelector->setPropertyValue (ScriptComboBox::items, makeControllerItems(), juce::dontSendNotification);
        ccSelector->setPropertyValue (ScriptComponent::min, 1, juce::dontSendNotification);
        ccSelector->setPropertyValue (ScriptComponent::max, numSelectableControllers, juce::dontSendNotification);
    }

    // The owner sampler stops cycling its groups itself; without one nothing happens.
    if (Sampler->getRoundRobinGroups() != nullptr)
        Sampler->enableRoundRobin (false);

    bypassed.store (false);
}

void CCToNoteProcessor::onNoteOn()
{
    currentNote = Message->getNoteNumber();
    Message->ignoreEvent (true);
}

void CCToNoteProcessor::onNoteOff()
{
    Message->ignoreEvent (true);

    if (Message->getNoteNumber() == currentNote)
        currentNote = -1;
}

void CCToNoteProcessor::onController()
{
    if (currentNote == -1 || Message->getControllerNumber() != selectedController.load())
        return;

    if (! bypassed.load())
    {
        const bool wasToggled = pairToggle;
        pairToggle = ! pairToggle;

        if (wasToggled)
        {
            pairIndex = drawPairIndex();
            lastPairIndex = pairIndex;
        }

        const int group = pairIndex * 2 + (pairToggle ? 1 : 0) + 1;
        activeGroup.store (group);

        // A group above the sampler's count is refused there with a soft error.
        if (Sampler->getRoundRobinGroups() != nullptr)
            Sampler->setActiveGroup (group);
    }

    const auto* e = getCurrentMidiEvent();
    int velocity = 0;

    if (e->getType() == QuorEvent::Type::PitchBend)
        velocity = e->getPitchWheelValue();
    else if (e->getType() == QuorEvent::Type::Controller || e->getType() == QuorEvent::Type::Aftertouch)
        velocity = e->getControllerValue();

    // A value of 0 plays nothing (playNote would refuse it).
    if (velocity > 0)
        Synth->playNote (currentNote, velocity);
}

int CCToNoteProcessor::drawPairIndex() noexcept
{
    const int count = juce::jmax (1, groupCount.load());
    const auto draw = [&] { return (int) std::floor (random.nextDouble() * (double) count * 0.5); };

    int drawn = draw();

    // Fewer than 3 groups give the single pair 0: no different index exists.
    if (count < 3)
        return drawn;

    for (int i = 1; drawn == lastPairIndex && i < maxPairDraws; ++i)
        drawn = draw();

    if (drawn == lastPairIndex)
        drawn = (lastPairIndex + 1) % juce::jmax (2, (count + 1) / 2);

    return drawn;
}

int CCToNoteProcessor::readOwnerGroupCount() const
{
    auto* owner = getOwnerSynth();

    if (owner == nullptr)
        return -1;

    // Attribute 7 of a sampler is its "RRGroupAmount".
    const auto amount = (double) owner->getAttribute (7);
    return std::isfinite (amount) ? (int) juce::jlimit (-1.0, (double) maxGroupCount, amount) : -1;
}

void CCToNoteProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    // -1 (no owner synth) and 0 count as one group: the draws never see fewer.
    groupCount.store (juce::jmax (1, readOwnerGroupCount()));

    if (component == bypassButton)
    {
        bypassed.store (toBoundedDouble (value, 0.0, 1.0, 0.0) > 0.5);

        // Bypassed, the sampler cycles its groups itself.
        if (Sampler->getRoundRobinGroups() != nullptr)
            Sampler->enableRoundRobin (bypassed.load());
    }
    else if (component == ccSelector)
        selectedController.store (toBoundedInt (value, 0, numSelectableControllers, 0));
}

} // namespace quor
