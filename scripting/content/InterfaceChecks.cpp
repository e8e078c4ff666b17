/*
 * Runs the checks over a content's controls and turns the first failure into a result.
 * checkInterface finds the content for checkContent, which gathers the plug-in parameters, goes
 * through their ids and then tries out each control. Such a trial notes the values of the other
 * saved parameters, sets a test value, waits for the control callback and compares the values
 * again. Failures travel as a thrown juce::Result that checkContent catches, so code calling the
 * single checks directly has to catch it itself.
 */
#include "scripting/content/InterfaceChecks.h"

#include "core/processors/Processor.h"

#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace
{
bool isFlagSet (const ScriptComponent& c, int property)
{
    return (bool) c.getPropertyValueAt (property);
}

bool isSavedPluginParameter (const ScriptComponent& c)
{
    return isFlagSet (c, ScriptComponent::saveInPreset) && isFlagSet (c, ScriptComponent::isPluginParameter);
}

// Copies counted references under the read lock, so callers can walk the list, run callbacks and
// wait without holding the lock, and the components stay alive meanwhile.
juce::Array<ScriptComponent::Ptr> collectComponents (ScriptingApi::Content& content)
{
    juce::Array<ScriptComponent::Ptr> list;
    const ReadWriteSpinLock::ScopedReadLock sl (content.getComponentListLock());

    for (int i = 0; i < content.getNumComponents(); ++i)
        if (auto* c = content.getComponentAt (i))
            list.add (c);

    return list;
}

[[noreturn]] void fail (const juce::String& message)
{
    throw juce::Result::fail (message);
}

/** The value the meta parameter check sets on the control. */
juce::var makeTestValue (const ScriptComponent& c)
{
    auto& random = juce::Random::getSystemRandom();
    const double min = parser_text::toDouble (c.getPropertyValueAt (ScriptComponent::min));
    const double max = parser_text::toDouble (c.getPropertyValueAt (ScriptComponent::max));

    // With min 0, max 10 and a random 0.25 the value is 2.5. A max below min makes the span 0,
    // which gives min itself.
    if (dynamic_cast<const ScriptSlider*> (&c) != nullptr || dynamic_cast<const ScriptPanel*> (&c) != nullptr)
        return min + random.nextDouble() * (juce::jmax (min, max) - min);

    if (dynamic_cast<const ScriptButton*> (&c) != nullptr)
        return 1.0 - parser_text::toDouble (c.getValue());

    if (dynamic_cast<const ScriptComboBox*> (&c) != nullptr)
    {
        // With max 4, nextInt (3) yields 0 to 2 and so item 1, 2 or 3. Below 2 the argument would
        // drop to 0 or less, which nextInt does not accept, hence the fixed 1.
        const auto numItems = (int) std::floor (max);
        return numItems < 2 ? 1 : 1 + random.nextInt (numItems - 1);
    }

    // Other component types get a void value, which checkMetaParameter sends down a separate path.
    return {};
}

/** Waits until the holder has finished one more control callback than before. */
bool waitForControlCallback (const ProcessorWithScriptingContent& holder, int finishedBefore)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + InterfaceChecks::callbackTimeoutMs;

    while (holder.getNumFinishedControlCallbacks() == finishedBefore)
    {
        // The count is looked at before the clock, so a callback that finished during the last
        // sleep still counts as in time.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

bool InterfaceChecks::checkPluginParameterIds (juce::StringArray& seenIds, ScriptComponent& c)
{
    const auto id = c.getPropertyValueAt (ScriptComponent::pluginParameterName).toString();
    const auto name = c.getName().toString();

    if (id.isEmpty())
        fail (name + " has undefined pluginParameterName property but is defined as plugin parameter");

    // The comparison respects case: "Gain" and "gain" are two different ids.
    if (seenIds.contains (id, false))
        fail (name + " has a duplicate plugin parameter ID");

    seenIds.add (id);
    return true;
}

bool InterfaceChecks::forEachSavedPluginParameter (ScriptingApi::Content& content, juce::DynamicObject& state,
                                                   const std::function<bool (ScriptComponent&, juce::DynamicObject&)>& f,
                                                   const ScriptComponent* skip)
{
    for (auto& c : collectComponents (content))
        if (c.get() != skip && isSavedPluginParameter (*c))
            if (! f (*c, state))
                return false;

    return true;
}

bool InterfaceChecks::checkMetaParameter (ScriptingApi::Content& content, ScriptComponent& c)
{
    // Comes before the thread test, so a control marked as meta parameter passes on any thread.
    if (isFlagSet (c, ScriptComponent::isMetaParameter))
        return true;

    auto* holder = content.getHolder();
    const auto name = c.getName().toString();

    if (holder == nullptr)
        fail (name + " belongs to no script processor");

    const auto thread = holder->getCallingThread();

    // Refusing here, before anything is set, leaves the control's value untouched.
    if (thread == ProcessorWithScriptingContent::CallingThread::Message || thread == ProcessorWithScriptingContent::CallingThread::Audio)
        fail ("The meta parameter check of " + name + " runs on a tool thread, not on the message or the audio thread");

    juce::DynamicObject::Ptr state (new juce::DynamicObject());

    // The values are noted anew for each control, so whatever an earlier trial changed is already
    // part of this comparison's starting point. The control itself is skipped, as it is meant to
    // change.
    forEachSavedPluginParameter (content, *state, [] (ScriptComponent& other, juce::DynamicObject& s) {
        s.setProperty (other.getName(), other.getValue());
        return true;
    }, &c);

    const auto testValue = makeTestValue (c);
    state->setProperty (c.getName(), testValue);

    const bool hasCallback = holder->runsControlCallbackFor (c);
    // Read before the value is set: a callback that finished before a later reading would already
    // be in the count, and the wait would run into its timeout.
    const int finishedBefore = holder->getNumFinishedControlCallbacks();
    const int index = content.getComponentIndex (c.getName());

    // setComponentValue takes an index and a float, so a void value or a control the content does
    // not list is set directly and its change dispatched by hand.
    if (testValue.isVoid() || index < 0)
    {
        c.setValue (testValue);
        holder->dispatchControlChange (&c, testValue);
    }
    else
    {
        holder->setComponentValue (index, (float) parser_text::toDouble (testValue));
    }

    // The callback's own end is waited for, so a slow machine neither passes nor fails it.
    if (hasCallback && ! waitForControlCallback (*holder, finishedBefore))
        fail ("The control callback of " + name + " did not finish within " + juce::String (callbackTimeoutMs / 1000) + " seconds");

    forEachSavedPluginParameter (content, *state, [&name] (ScriptComponent& other, juce::DynamicObject& s) {
        // The saved state may hold texts (a preset read from XML): read as toDouble reads them.
        if (! parser_text::equals (other.getValue(), s.getProperty (other.getName())))
            fail (name + " changed " + other.getName().toString() + " without being marked as meta parameter");

        return true;
    }, &c);

    return true;
}

InterfaceChecks::Check InterfaceChecks::makePluginParameterIdCheck (juce::StringArray& seenIds)
{
    // A null component answers false instead of throwing. The list is captured by reference and
    // must outlive the returned check.
    return [&seenIds] (juce::DynamicObject*, ScriptComponent* c) { return c != nullptr && checkPluginParameterIds (seenIds, *c); };
}

InterfaceChecks::Check InterfaceChecks::makeMetaParameterCheck (ScriptingApi::Content& content)
{
    return [&content] (juce::DynamicObject*, ScriptComponent* c) { return c != nullptr && checkMetaParameter (content, *c); };
}

juce::Result InterfaceChecks::checkContent (ScriptingApi::Content& content)
{
    juce::Array<ScriptComponent::Ptr> parameters;

    for (auto& c : collectComponents (content))
        if (isFlagSet (*c, ScriptComponent::isPluginParameter))
            parameters.add (c);

    try
    {
        juce::StringArray seenIds;
        const auto idCheck = makePluginParameterIdCheck (seenIds);
        const auto metaCheck = makeMetaParameterCheck (content);

        // The answers can be ignored because a failure throws. Going through all ids first means a
        // bad id is reported before any control has been changed.
        for (auto& c : parameters)
            idCheck (nullptr, c.get());

        for (auto& c : parameters)
            metaCheck (nullptr, c.get());
    }
    catch (const juce::Result& failure)
    {
        return failure;
    }

    return juce::Result::ok();
}

juce::Result InterfaceChecks::checkInterface (Processor& interfaceProcessor)
{
    auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (&interfaceProcessor);
    auto* content = holder != nullptr ? holder->getScriptingContent() : nullptr;

    // A module of another kind and a script processor without content end in the same failure.
    if (content == nullptr)
        return juce::Result::fail ("The module has no script interface to check");

    return checkContent (*content);
}

} // namespace quor
