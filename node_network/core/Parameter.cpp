/*
 * Keeps a parameter's stored tree and its run-time target in step and offers both to scripts. A
 * change of the tree's "Value" comes back through a synchronous listener to onValueChange and on
 * to setValueNow, which calls the target; the script's setValueAsync enters at setValueNow and
 * leaves the tree alone. Values bound for the target pass through toUsableValue first, so a NaN is
 * swapped for the default on the way. A newly installed target gets the range first, then the
 * stored value.
 */
#include "node_network/core/Parameter.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <limits>
#include <utility>

namespace nodeflow
{

namespace parameter_detail
{
namespace ids = PropertyIds;

// The cast is unchecked: it holds because registerScriptMethods adds these functions to a
// Parameter only.
Parameter* castParameter (quor::ApiClass* o) { return static_cast<Parameter*> (o); }

/** A number the nodes can use: finite, and finite as the single-precision value most of
    their code keeps (1e308 is not). */
bool isUsableNumber (double v) noexcept
{
    // The bound works on the magnitude: a float ends near 3.4e38, so 1e39 and -1e39 both fail,
    // while a tiny value passes even if a float would round it to zero.
    return std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max();
}

// Takes the node as an argument because it runs for the base class, before the parent member is
// set.
quor::ScriptObjectOwner* getScriptObjectOwner (NodeBase* node)
{
    if (node != nullptr)
        if (auto* network = node->getRootNetwork())
            return network->getScriptObjectOwner();

    return nullptr;
}
} // namespace parameter_detail

using namespace parameter_detail;

Parameter::Parameter (NodeBase* parentNode, const juce::ValueTree& parameterTree)
    : ConstScriptingObject (getScriptObjectOwner (parentNode), 4),
      parent (parentNode),
      data (parameterTree)
{
    registerScriptMethods();

    // Each constant's value is its own name, so a script can pass the MinValue constant to
    // setRangeProperty as the id.
    for (const auto* name : { "MinValue", "MaxValue", "MidPoint", "StepSize" })
        addConstant (name, name);

    using Mode = quor::valuetree::AsyncMode;

    valueListener.setCallback (data, { ids::Value }, Mode::Synchronously,
                               [this] (juce::Identifier, juce::var v) { onValueChange (v); });

    rangeListener.setCallback (data, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor }, Mode::Synchronously,
                               [this] (juce::Identifier, juce::var) {
                                   // A range edit may come before a target exists; nothing is
                                   // lost, as setDynamicParameter passes the whole range on.
                                   if (dynamicParameter != nullptr)
                                       dynamicParameter->updateRange (data);
                               });

    removeListener.setCallback (data, Mode::Synchronously, false, [this] (juce::ValueTree&) { handleTreeRemoved(); });
}

Parameter::~Parameter()
{
    // Cleared first, so weak references read null before any member goes.
    masterReference.clear();
    dynamicParameter = nullptr;
}

juce::Identifier Parameter::getObjectName() const
{
    static const juce::Identifier name ("Parameter");
    return name;
}

void Parameter::registerScriptMethods()
{
    using V = juce::var;
    using A = quor::ApiClass;

    addFunction ("getValue", [] (A* o) -> V { return castParameter (o)->getValue(); });
    addFunction1 ("addConnectionFrom", [] (A* o, V source) -> V { return castParameter (o)->addConnectionFrom (source); });
    // The value is delivered before this returns; unlike setValueSync it leaves the stored value
    // and the undo history as they were.
    addFunction1 ("setValueAsync", [] (A* o, V v) -> V { castParameter (o)->setValueNow (quor::parser_text::toDouble (v)); return {}; });
    addFunction1 ("setValueSync", [] (A* o, V v) -> V { castParameter (o)->setValueInTree (quor::parser_text::toDouble (v)); return {}; });
    addFunction2 ("setRangeProperty", [] (A* o, V id, V v) -> V { castParameter (o)->setRangeProperty (id.toString(), v); return {}; });
    addFunction ("getId", [] (A* o) -> V { return castParameter (o)->getId(); });
    addFunction1 ("setRangeFromObject", [] (A* o, V object) -> V { castParameter (o)->setRangeFromObject (object); return {}; });
    addFunction ("getRangeObject", [] (A* o) -> V { return castParameter (o)->getRangeObject(); });
}

//==============================================================================
double Parameter::getValue() const
{
    // The two sources can differ: with 0.2 in the tree, setValueAsync (0.7) changes only what the
    // target holds.
    if (dynamicParameter != nullptr)
        return dynamicParameter->getDisplayValue();

    return quor::parser_text::toDouble (data.getProperty (ids::Value, 0.0));
}

double Parameter::getDefaultValue() const
{
    if (hasOwnDefault)
        return ownDefault;

    if (data.hasProperty (ids::DefaultValue))
        if (const auto d = quor::parser_text::toDouble (data[ids::DefaultValue]); isUsableNumber (d))
            return d;

    // Last resort: a range from 20 to 20000 gives 20, and a start that is itself unusable gives 0.
    const auto start = InvertibleParameterRange::fromTree (data).rng.start;
    return isUsableNumber (start) ? start : 0.0;
}

double Parameter::toUsableValue (double value)
{
    if (isUsableNumber (value))
        return value;

    const auto defaultValue = getDefaultValue();
    reportUnusableValue (value, defaultValue);
    return defaultValue;
}

void Parameter::reportUnusableValue (double value, double replacement)
{
    // The exchange sets the flag and returns its old state, so the first call goes on and later
    // ones stop here, even for a different bad value.
    if (std::exchange (unusableValueReported, true))
        return;

    auto* network = parent->getRootNetwork();
    const auto text = (network != nullptr ? network->getNetworkId() + ": " : juce::String())
                      + parent->getId() + "." + getId() + ": the value " + juce::String (value)
                      + " is not a usable number; the default " + juce::String (replacement) + " is used";

    if (auto* holder = network != nullptr ? network->getParentHolder() : nullptr)
        holder->writeToConsole (text);
    else
        juce::Logger::writeToLog (text);
}

void Parameter::setValueNow (double value)
{
    // Tested before the value is checked, so a bad value without a target does not use up the
    // single report.
    if (dynamicParameter == nullptr)
        return;

    value = toUsableValue (value);

    VoiceIndexHandler* handler = nullptr;

    if (auto* network = parent->getRootNetwork())
        handler = network->getRootVoiceHandler();

    // Must be a named object: it has to live until the call below has returned.
    const VoiceIndexHandler::ScopedAllVoiceSetter allVoices (handler);
    dynamicParameter->call (value);
}

void Parameter::replaceUnusableTreeValue()
{
    if (data.hasProperty (ids::Value))
        if (const auto v = quor::parser_text::toDouble (data[ids::Value]); ! isUsableNumber (v))
            data.setProperty (ids::Value, toUsableValue (v), nullptr);
}

void Parameter::setValueInTree (double value)
{
    // The value is checked before the write, so the tree and the undo history get the replacement,
    // not the rejected number.
    data.setProperty (ids::Value, toUsableValue (value), parent->getUndoManager());
}

void Parameter::onValueChange (const juce::var& newValue)
{
    // Any other writer of the tree (an undo, a paste, a connection) is mended here: the tree
    // takes the default, whose own change message then reaches the target.
    // (The first call comes while the parameter is made, before the node has set its default:
    // replaceUnusableTreeValue mends that one.)
    // A network file read from XML gives the value as text: parser_text reads it.
    const auto v = quor::parser_text::toDouble (newValue);

    if (! isUsableNumber (v) && dynamicParameter != nullptr)
    {
        // This write re-enters onValueChange. With 1e308 and a default of 0.5, the nested call
        // delivers 0.5, and the outer one must return without sending again. No undo manager is
        // passed, so the mend is no undo step of its own.
        data.setProperty (ids::Value, toUsableValue (v), nullptr);
        return;
    }

    setValueNow (v);
}

void Parameter::setDynamicParameter (parameter::dynamic_base::Ptr target)
{
    parameter::dynamic_base::Ptr previous = dynamicParameter; // released after the lock

    {
        // Held by pointer because it is taken only when there is a network; the inner block sets
        // where it ends.
        std::unique_ptr<DspNetwork::ScopedLiveWrite> lock;

        if (auto* network = parent->getRootNetwork())
            lock = std::make_unique<DspNetwork::ScopedLiveWrite> (*network, parent->isActive (true));

        dynamicParameter = target;

        if (target != nullptr)
        {
            // The range goes first, so the call below already meets the current one.
            target->updateRange (data);

            // A tree without "Value" sends nothing, rather than the 0 that getValue would report.
            if (data.hasProperty (ids::Value))
                target->call (toUsableValue (quor::parser_text::toDouble (data[ids::Value])));
        }
    }

    previous = nullptr;
}

juce::String Parameter::getId() const
{
    return data[ids::ID].toString();
}

void Parameter::setRangeProperty (const juce::Identifier& id, const juce::var& value)
{
    if (InvertibleParameterRange::isRangeId (id))
        data.setProperty (id, value, nullptr);
}

void Parameter::setRangeFromObject (const juce::var& object)
{
    // Missing keys take these defaults, not the present range: an object with only "MaxValue" 10
    // turns a range of 5 to 8 into 0 to 10.
    InvertibleParameterRange r (0.0, 1.0, 0.0, 1.0, false);

    if (object.isObject())
    {
        r.rng.start = quor::parser_text::toDouble (object.getProperty (ids::MinValue, 0.0));
        r.rng.end = quor::parser_text::toDouble (object.getProperty (ids::MaxValue, 1.0));
        r.rng.skew = quor::parser_text::toDouble (object.getProperty (ids::SkewFactor, 1.0));
        r.rng.interval = quor::parser_text::toDouble (object.getProperty (ids::StepSize, 0.0));
        r.inverted = (bool) object.getProperty (ids::Inverted, false);
    }

    // The fields above were written directly, so this must follow the last of them and precede the
    // storing.
    r.updateIdentity();
    InvertibleParameterRange::storeInTree (r, data, parent->getUndoManager());
}

juce::var Parameter::getRangeObject() const
{
    const auto r = InvertibleParameterRange::fromTree (data);
    // The returned var takes ownership. The object is a snapshot: editing it changes nothing until
    // it is handed to setRangeFromObject, which reads the same keys.
    auto* object = new juce::DynamicObject();
    object->setProperty (ids::MinValue, r.rng.start);
    object->setProperty (ids::MaxValue, r.rng.end);
    object->setProperty (ids::SkewFactor, r.rng.skew);
    object->setProperty (ids::StepSize, r.rng.interval);
    object->setProperty (ids::Inverted, r.inverted);
    return juce::var (object);
}

void Parameter::handleTreeRemoved()
{
    // A move also takes the tree from its parent, and the connection has to survive that.
    if (parent->isNodeOrParentBeingMoved() || ! lastConnectionTree.isValid())
        return;

    // Once removed, the connection has no parent, so a second call from the other caller does
    // nothing.
    if (auto connectionParent = lastConnectionTree.getParent(); connectionParent.isValid())
        connectionParent.removeChild (lastConnectionTree, parent->getUndoManager());
}

} // namespace nodeflow
