/*
 * Runs native callbacks in the frame a script would have. The constructor makes the content and
 * the script objects, onInit fills the content, and events and control changes then reach the
 * virtual callbacks through runGuarded, which turns a thrown juce::String into a soft error. An
 * event is bound to Message before dispatchEvent picks its callback and is unbound afterwards. A
 * restore rebuilds the interface first and then sends the component values through the same
 * dispatchControlChange as other control changes.
 */
#include "scripting/native_midi/HardcodedScriptProcessor.h"

#include "core/main_controller/MainController.h"
#include "core/processors/RoundRobinGroups.h"
#include "scripting_base/api/ScriptSoftError.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

HardcodedScriptProcessor::HardcodedScriptProcessor (MainController* mc, const juce::String& id, Processor* owner)
    : ScriptBaseMidiProcessor (mc, id),
      ProcessorWithDynamicExternalData (mc),
      ownerSynth (owner)
{
    createContent();
    content = getScriptingContent();

    // Message has to exist before Synth, whose constructor takes it.
    Message = new ScriptingApi::Message (this);
    Synth = new ScriptingApi::Synth (this, Message.get(), owner);
    Console = new ScriptingApi::Console (this);
    Engine = new ScriptingApi::Engine (this);

    // Bound only to an owner with round-robin groups (a sampler); else the no-sampler fallbacks.
    Sampler = new ScriptingApi::Sampler (this, dynamic_cast<RoundRobinGroups*> (owner) != nullptr ? owner : nullptr);
}

HardcodedScriptProcessor::~HardcodedScriptProcessor()
{
    if (content != nullptr)
        content->cleanJavascriptObjects();

    // Released in reverse order of construction, so Synth goes before the Message it was given.
    Sampler = nullptr;
    Engine = nullptr;
    Console = nullptr;
    Synth = nullptr;
    Message = nullptr;
    masterReference.clear();
}

void HardcodedScriptProcessor::initialise()
{
    runOnInit();

    parameterNames.clearQuick();

    // Index order makes name i belong to component i, the same index that getControlValue and
    // setControlValue use.
    for (int i = 0; i < content->getNumComponents(); ++i)
        parameterNames.add (content->getComponentAt (i)->getName());

    updateParameterSlots (parameterNames.size());
}

void HardcodedScriptProcessor::runOnInit()
{
    // objectsCanBeCreated() answers with this flag, so it stays raised for the whole build. A
    // juce::String thrown by onInit ends inside runGuarded, so the content is still closed and the
    // flag lowered, with the components added up to then kept.
    inOnInit.store (true);
    content->beginInitialization();
    runGuarded ([this] { onInit(); });
    content->endInitialization();
    inOnInit.store (false);
}

//==============================================================================
// Interface building

ScriptSlider* HardcodedScriptProcessor::addKnob (const juce::Identifier& name, int x, int y)
{
    return content->addComponent<ScriptSlider> (name, x, y);
}

ScriptButton* HardcodedScriptProcessor::addButton (const juce::Identifier& name, int x, int y)
{
    return content->addComponent<ScriptButton> (name, x, y);
}

ScriptComboBox* HardcodedScriptProcessor::addComboBox (const juce::Identifier& name, int x, int y)
{
    return content->addComponent<ScriptComboBox> (name, x, y);
}

ScriptTable* HardcodedScriptProcessor::addTable (const juce::Identifier& name, int x, int y)
{
    return content->addComponent<ScriptTable> (name, x, y);
}

void HardcodedScriptProcessor::setProperty (ScriptComponent* c, const juce::String& propertyName, const juce::var& value)
{
    // A null component is skipped, so callers can hand on the result of an add call unchecked.
    if (c != nullptr)
        c->setScriptProperty (propertyName, value);
}

int HardcodedScriptProcessor::toBoundedInt (const juce::var& value, int minimum, int maximum, int fallback) noexcept
{
    // The value is limited before the cast, so an oversized number cannot overflow the int: with 1
    // ... 16, 3.9 gives 3 and 1e12 gives 16.
    const auto d = toBoundedDouble (value, (double) minimum, (double) maximum, (double) fallback);
    return (int) d;
}

double HardcodedScriptProcessor::toBoundedDouble (const juce::var& value, double minimum, double maximum, double fallback) noexcept
{
    const auto d = parser_text::toDouble (value);
    // The finite test is needed because jlimit would hand NaN straight back. Infinity gives the
    // fallback too, not the maximum.
    return std::isfinite (d) ? juce::jlimit (minimum, maximum, d) : fallback;
}

//==============================================================================
// Events

void HardcodedScriptProcessor::processQuorEvent (QuorEvent& e)
{
    // This is the address of the caller's event, so it must not outlive the call.
    currentEvent = &e;
    Message->setCurrentEvent (e);
    // Each event starts out as not ignored, so dropping it takes a request made while this
    // processor handles it.
    Message->ignoreEvent (false);
    Synth->trackPressedKeys (e);

    runGuarded ([&] { dispatchEvent (e); });

    // Also reached after a callback threw a juce::String, since runGuarded has caught it by then.
    Message->clearCurrentEvent();
    currentEvent = nullptr;
}

void HardcodedScriptProcessor::dispatchEvent (QuorEvent& e)
{
    using T = QuorEvent::Type;

    switch (e.getType())
    {
        case T::NoteOn: onNoteOn(); break;
        case T::NoteOff: onNoteOff(); break;
        // Pitch bend and aftertouch arrive in onController as well, so an override that treats
        // them differently has to tell them apart itself.
        case T::Controller:
        case T::PitchBend:
        case T::Aftertouch: onController(); break;
        case T::AllNotesOff: onAllNotesOff(); break;

        case T::TimerEvent:
            // Only this processor's slot; the timer events of other slots pass untouched.
            if (e.getChannel() == getTimerIndex())
            {
                // The mask keeps the low 28 bits: a timestamp of 0x10000040 arrives as 0x40.
                onTimer (e.getTimestamp() & 0x0fffffff);
                e.ignoreEvent (true);
            }
            break;

        default:
            break;
    }
}

void HardcodedScriptProcessor::dispatchControlChange (ScriptComponent* component, const juce::var& value)
{
    if (component != nullptr)
        runGuarded ([&] { onControl (component, value); });
}

//==============================================================================
// Persistence

juce::ValueTree HardcodedScriptProcessor::saveToValueTree() const
{
    auto v = MidiProcessor::saveToValueTree();
    saveControlValues (v);
    return v;
}

void HardcodedScriptProcessor::loadFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::loadFromValueTree (v);
    // The rebuild comes before the values: they need components to land on, and onInit resets
    // subclass state that onControl would otherwise have set already.
    runOnInit();

    // The values are loaded without their deliveries, so that every component below reaches
    // onControl exactly once. A damaged "Content" child is refused and reported.
    if (const auto values = v.getChildWithName ("Content"); values.isValid())
    {
        const auto r = ScriptingApi::Content::validateOutsideTree (values, "Content", "Control");

        if (r.wasOk())
            content->loadFromValueTree (values);
        else
            writeSoftError ("the saved control values are refused: " + r.getErrorMessage());
    }

    // Runs even when the tree held no usable values, because onInit has just reset the subclass
    // state and it must match the components again.
    for (int i = 0; i < content->getNumComponents(); ++i)
        if (auto* c = content->getComponentAt (i))
            dispatchControlChange (c, c->getValue());
}

//==============================================================================
// Threads and reports

ProcessorWithScriptingContent::CallingThread HardcodedScriptProcessor::getCallingThread() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return ProcessorWithScriptingContent::getCallingThread();

    // Thread-id comparisons only: safe on the audio thread.
    switch (mc->getKillStateHandler().getCurrentThread())
    {
        case KillStateHandler::MessageThread: return CallingThread::Message;
        case KillStateHandler::SampleLoadingThread: return CallingThread::Loading;
        case KillStateHandler::AudioThread: return CallingThread::Audio;
        case KillStateHandler::ScriptingThread: return CallingThread::Scripting;
        default: return CallingThread::Other;
    }
}

void HardcodedScriptProcessor::writeSoftError (const juce::String& text)
{
    // The base handling runs even without a controller; only the console line needs one.
    ScriptBaseMidiProcessor::writeSoftError (text);

    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (getId() + ": " + text, 1, this);
}

void HardcodedScriptProcessor::reportThrownMessage (const juce::String& message)
{
    // The record shares the text (a reference count): nothing is allocated here.
    auto record = ScriptSoftError::make (ScriptSoftError::Id::text, 0, 0, "thrown in a native callback: %s");
    record.scriptText = message;
    reportSoftError (record);
}

} // namespace quor
