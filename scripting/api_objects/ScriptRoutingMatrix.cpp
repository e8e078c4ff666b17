/*
 * Resolves the weakly held module anew on each script call and forwards the request to that
 * module's channel matrix. The connection calls, the reset, the peak read and the resize each take
 * the matrix from getRoutable and fall back to a neutral result when there is none. The two
 * look-ups share one recursive walker, lookUp, which receives the question to ask as a function
 * pointer and so handles single channels and nested arrays alike.
 */
#include "scripting/api_objects/ScriptRoutingMatrix.h"

#include "core/processors/Processor.h"
#include "core/processors/RoutableProcessor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

// The 2 passed to the base matches the two constants added below. A null module and a module that
// is not routable both make the cast give null, so either way the constants become -1.
ScriptRoutingMatrix::ScriptRoutingMatrix (ProcessorWithScriptingContent* owner, Processor* routableModule)
    : ConstScriptingObject (owner, 2),
      module (routableModule)
{
    auto* r = dynamic_cast<RoutableProcessor*> (routableModule);
    addConstant ("NumInputs", r != nullptr ? r->getMatrix().getNumSourceChannels() : -1);
    addConstant ("NumOutputs", r != nullptr ? r->getMatrix().getNumDestinationChannels() : -1);

    using S = ScriptRoutingMatrix;
    api_wrapper::add<&S::addConnection> (*this, "addConnection");
    api_wrapper::add<&S::removeConnection> (*this, "removeConnection");
    api_wrapper::add<&S::addSendConnection> (*this, "addSendConnection");
    api_wrapper::add<&S::removeSendConnection> (*this, "removeSendConnection");
    api_wrapper::add<&S::clear> (*this, "clear");
    api_wrapper::add<&S::getSourceGainValue> (*this, "getSourceGainValue");
    api_wrapper::add<&S::setNumChannels> (*this, "setNumChannels");
    api_wrapper::add<&S::getSourceChannelsForDestination> (*this, "getSourceChannelsForDestination");
    api_wrapper::add<&S::getDestinationChannelForSource> (*this, "getDestinationChannelForSource");
}

ScriptRoutingMatrix::~ScriptRoutingMatrix() = default;

juce::String ScriptRoutingMatrix::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

// Only a missing module can be reported, and only when checkValidity is set. A module that exists
// but is not routable gives null without an error, so callers must test the result in both cases.
RoutableProcessor* ScriptRoutingMatrix::getRoutable (bool checkValidity) const
{
    auto* p = module.get();

    if (p == nullptr)
    {
        if (checkValidity)
            raiseScriptError ("RoutingMatrix " + instanceName + " does not exist.");

        return nullptr;
    }

    return dynamic_cast<RoutableProcessor*> (p);
}

bool ScriptRoutingMatrix::addConnection (int sourceIndex, int destinationIndex)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().addConnection (sourceIndex, destinationIndex);
}

bool ScriptRoutingMatrix::removeConnection (int sourceIndex, int destinationIndex)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().removeConnection (sourceIndex, destinationIndex);
}

bool ScriptRoutingMatrix::addSendConnection (int sourceIndex, int destinationIndex)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().addSendConnection (sourceIndex, destinationIndex);
}

bool ScriptRoutingMatrix::removeSendConnection (int sourceIndex, int destinationIndex)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().removeSendConnection (sourceIndex, destinationIndex);
}

void ScriptRoutingMatrix::clear()
{
    auto* r = getRoutable (true);

    if (r == nullptr)
        return;

    // The reset writes the maps under the matrix's write lock, as the removals do, so the
    // audio thread never reads a half-written routing.
    auto& m = r->getMatrix();
    // The two removals have to follow the reset: done first, they could be undone by whatever
    // connections the default routing brings.
    m.resetToDefault();
    m.removeConnection (0, 0);
    m.removeConnection (1, 1);
}

double ScriptRoutingMatrix::getSourceGainValue (int channelIndex)
{
    auto* r = getRoutable (true);

    // The limit is read from the matrix at each call, not from NumInputs, so it follows a later
    // setNumChannels. With two source channels, 0 and 1 are read while -1 and 2 give 0.0.
    if (r == nullptr || ! juce::isPositiveAndBelow (channelIndex, r->getMatrix().getNumSourceChannels()))
        return 0.0;

    return (double) r->getMatrix().getGainValue (channelIndex, true);
}

void ScriptRoutingMatrix::setNumChannels (int numSourceChannels)
{
    // The cast lets one comparison reject both ends: -1 turns into a huge unsigned number and
    // fails, while 0 and maxChannels itself pass. The check runs before the module look-up, so a
    // bad count is reported even when the module is gone.
    if ((unsigned) numSourceChannels > (unsigned) RoutableProcessor::maxChannels)
    {
        raiseScriptError ("illegal channel amount: " + juce::String (numSourceChannels));
        return;
    }

    auto* r = getRoutable (false);

    if (r == nullptr)
        return;

    auto& m = r->getMatrix();

    if (! m.resizingIsAllowed())
    {
        raiseScriptError ("Can't resize this matrix");
        return;
    }

    m.setNumSourceChannels (numSourceChannels);
    m.setNumAllowedConnections (numSourceChannels);
}

// Scans every source channel, since several may share one destination. If sources 0 and 2 both go
// to destination 1, asking for 1 gives the array [0, 2]; if only source 2 does, the result is the
// plain number 2. Scripts must therefore handle both shapes.
juce::var ScriptRoutingMatrix::sourcesOf (const RoutableProcessor::MatrixData& m, int destination)
{
    juce::Array<juce::var> found;

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        if (m.getConnectionForSourceChannel (i) == destination)
            found.add (i);

    if (found.isEmpty())
        return -1;

    if (found.size() == 1)
        return found.getFirst();

    return found;
}

juce::var ScriptRoutingMatrix::destinationOf (const RoutableProcessor::MatrixData& m, int source)
{
    return m.getConnectionForSourceChannel (source);
}

// The result mirrors the shape of the input: [0, [1, 2]] gives an outer array whose second element
// is again an array of two answers.
juce::var ScriptRoutingMatrix::lookUp (const juce::var& value, int depth, ChannelLookup lookUpOne)
{
    if (auto* list = value.getArray())
    {
        juce::Array<juce::var> result;

        // Arrays at depths 0 to 15 are followed; one at depth 16 is reported and answered with an
        // empty array. The limit also ends the recursion for an array that contains itself.
        if (depth >= maxLookupDepth)
        {
            raiseScriptError ("RoutingMatrix: arrays nested too deeply");
            return result;
        }

        for (const auto& element : *list)
            result.add (lookUp (element, depth + 1, lookUpOne));

        return result;
    }

    // Elements of an array arrive here at depth 1 or more, so a missing module is reported only
    // for a single top-level value. For [0, 1] the result is then [-1, -1] without an error.
    auto* r = getRoutable (depth == 0);

    if (r == nullptr)
        return -1;

    return lookUpOne (r->getMatrix(), api_wrapper::toIntSaturating (value));
}

juce::var ScriptRoutingMatrix::getSourceChannelsForDestination (juce::var destinationIndex)
{
    return lookUp (destinationIndex, 0, &ScriptRoutingMatrix::sourcesOf);
}

juce::var ScriptRoutingMatrix::getDestinationChannelForSource (juce::var sourceIndex)
{
    return lookUp (sourceIndex, 0, &ScriptRoutingMatrix::destinationOf);
}

} // namespace quor::ScriptingObjects
