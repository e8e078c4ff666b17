/*
 * Lets parameter values be edited as a script and translates drag descriptions into parameter
 * trees. createEditor() fills a JSON editor with createText(), parses edits with parseText() and
 * hands the result to apply(). The drag functions accept two forms, a "node.parameter" string or
 * an object with properties.
 */
#include "ParameterListEditor.h"

#include "components/panels/JSONEditor.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace ids = PropertyIds;

juce::String ParameterListEditor::createText (DspNetwork& network)
{
    auto* data = new juce::DynamicObject();

    // Keys join node and parameter id, such as "osc1.Gain". Parameters without a parent node are
    // left out.
    for (auto* p : network.getParametersChangedByData())
        if (auto* n = p->getParentNode())
            data->setProperty (n->getId() + "." + p->getId(), p->getValue());

    const auto json = juce::JSON::toString (juce::var (data), false, 15);
    return "// Set the properties of this object to the parameter values\nvar data = " + json + ";";
}

juce::Result ParameterListEditor::parseText (const juce::String& text, juce::var& data)
{
    // The limit counts UTF-8 bytes, not characters, and is checked before the script runs. A text
    // of exactly maxTextBytes still passes.
    if (text.getNumBytesAsUTF8() > (size_t) maxTextBytes)
        return juce::Result::fail ("The text is longer than " + juce::String (maxTextBytes / 1024) + " KB");

    juce::JavascriptEngine engine;
    // The text is run as a script, so an endless loop in it has to be cut off by time.
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (maxRunMilliseconds);
    const auto result = engine.execute (text);

    if (result.failed())
        return result;

    // A script that defines no `data` still succeeds here and yields a void value, which apply()
    // then turns down.
    data = engine.getRootObjectProperties()["data"];
    return juce::Result::ok();
}

bool ParameterListEditor::apply (DspNetwork& network, const juce::var& data)
{
    if (data.getDynamicObject() == nullptr)
        return false;

    // A new transaction keeps these edits from merging with the undo step before them.
    if (auto* um = network.getUndoManager())
        um->beginNewTransaction ("Edit Parameter List");

    return network.setParameterDataFromJSON (data);
}

std::unique_ptr<juce::Component> ParameterListEditor::createEditor (DspNetwork& network)
{
    auto editor = std::make_unique<quor::JSONEditor> (juce::var());
    editor->getDocument().replaceAllContent (createText (network));
    editor->setEditable (true);
    editor->setParseFunction ([] (const juce::String& text, juce::var& result) { return parseText (text, result); });

    // The callback may fire after the network is deleted; it then does nothing.
    juce::WeakReference<DspNetwork> weak (&network);
    editor->setApplyCallback ([weak] (const juce::var& parsed) {
        if (weak != nullptr)
            apply (*weak, parsed);
    });
    editor->setCloseAfterApply (false);
    editor->setName ("Edit Parameter List");
    editor->setSize (600, 400);
    return editor;
}

juce::var createParameterDragDescription (const juce::String& nodeId, const juce::String& parameterId, bool automated)
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("Automated", automated);
    d->setProperty (ids::ID, nodeId);
    d->setProperty (ids::ParameterId, parameterId);
    return juce::var (d);
}

juce::String getDragSourceNodeId (const juce::var& description)
{
    // The string is split at its first dot, as in getDragSourceParameterId(): "osc1.Gain" gives
    // "osc1" here and "Gain" there. Without a dot the whole string is the node id and the
    // parameter id is empty.
    if (description.isString())
        return description.toString().upToFirstOccurrenceOf (".", false, false);

    return description.getProperty (ids::ID, {}).toString();
}

juce::String getDragSourceParameterId (const juce::var& description)
{
    if (description.isString())
        return description.toString().fromFirstOccurrenceOf (".", false, false);

    return description.getProperty (ids::ParameterId, {}).toString();
}

juce::ValueTree getDragSourceParameterTree (DspNetwork& network, const juce::var& description)
{
    const auto nodeId = getDragSourceNodeId (description);
    const auto parameterId = getDragSourceParameterId (description);

    // For outputs of a node, "1" picks the second child of SwitchTargets. A missing node or an
    // index out of range gives an invalid tree. String descriptions have no properties and take
    // the path below.
    if ((bool) description.getProperty ("SwitchTarget", false))
    {
        auto* n = network.getNodeWithId (nodeId);
        const auto targets = n != nullptr ? n->getValueTree().getChildWithName ("SwitchTargets") : juce::ValueTree();
        return targets.getChild (parameterId.getIntValue());
    }

    auto* n = dynamic_cast<NodeBase*> (network.getNodeFromVar (nodeId).getObject());

    if (n == nullptr || dynamic_cast<NodeContainer*> (n) == nullptr)
        return {};

    auto tree = n->getValueTree();
    // Only containers get this far. Looking up a parameter can add an empty Parameters child,
    // through the undo manager; an unknown id gives an invalid tree.
    return tree.getOrCreateChildWithName (ids::Parameters, network.getUndoManager()).getChildWithProperty (ids::ID, parameterId);
}

} // namespace nodeflow
