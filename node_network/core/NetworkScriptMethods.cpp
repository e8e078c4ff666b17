// The script methods of a network ("DspNetwork"): build, query, prepare and run it from
// a script. Errors that end the script's callback are thrown as texts, which the
// interpreter turns into an error located at the call.

#include "node_network/core/DspNetwork.h"

#include "node_network/core/NetworkIds.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/text/ParserTextCheck.h"

namespace nodeflow
{

namespace
{
// The cast is unchecked; it holds because the functions that use it are registered by DspNetwork
// on itself.
DspNetwork* castNetwork (quor::ApiClass* o) { return static_cast<DspNetwork*> (o); }

// An empty returnType leaves the property out, so a reader tells a method without a result by the
// missing property.
juce::ValueTree makeDocEntry (const char* name, const char* arguments, const char* returnType, const char* description)
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);

    if (*returnType != 0)
        m.setProperty ("returnType", returnType, nullptr);

    m.setProperty ("description", description, nullptr);
    return m;
}
} // namespace

juce::String DspNetwork::getBufferMismatchText() { return "Buffer mismatch"; }
juce::String DspNetwork::getNotPreparedText() { return "Network is not prepared"; }

juce::String DspNetwork::getTooManyBuffersText()
{
    return "processBlock takes at most " + juce::String (maxScriptChannels) + " buffers";
}

// Collects the buffers of the array as channels and processes them in place, so the script finds
// the result in the buffers it passed. Elements that are no buffer are left out without an error:
// two buffers of 512 samples with a number between them give 2 channels of 512 samples. The texts
// thrown here leave before any sample has been processed.
void DspNetwork::processScriptBlock (const juce::var& data)
{
    if (! data.isArray())
        return;

    float* channels[maxScriptChannels] = {};
    int numChannels = 0;
    int numSamples = 0;

    for (const auto& element : *data.getArray())
    {
        auto* b = quor::VariantBuffer::fromVar (element);

        if (b == nullptr)
            continue;

        // Checked before the pointer is stored, as channels has room for exactly maxScriptChannels
        // entries.
        if (numChannels == maxScriptChannels)
            throw getTooManyBuffersText();

        // The first buffer sets the length for the rest: 512 followed by 256 throws. An empty
        // first buffer followed by a longer one throws too.
        if (numChannels == 0)
            numSamples = b->size;
        else if (b->size != numSamples)
            throw getBufferMismatchText();

        channels[numChannels++] = b->getWritePointer();
    }

    // Comes before the check for empty input, so a network that isn't prepared throws even for an
    // empty array. A buffer mismatch is reported ahead of it.
    if (getCurrentSpecs().sampleRate <= 0.0)
        throw getNotPreparedText();

    if (numChannels == 0 || numSamples == 0)
        return;

    // Follows the script's channel count, so the specs match the channels handed to process; the
    // call is skipped while the count stays the same.
    if (numChannels != getCurrentSpecs().numChannels)
        setNumChannels (numChannels);

    process (channels, numChannels, numSamples);
}

// Expects an object with keys of the form "node.parameter" and sets each parameter it can find.
// Entries that match nothing are passed over and the others still apply. The result is true in
// every case, so it doesn't tell whether a value was set.
bool DspNetwork::setParameterDataFromJSON (const juce::var& jsonData)
{
    auto* object = jsonData.getDynamicObject();

    if (object == nullptr || jsonData.isArray())
        return true;

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        // The split is at the first dot: "osc1.Gain.x" means parameter "Gain.x" of node "osc1". A
        // key without a dot, such as "Gain", yields an empty parameter id and is skipped below.
        const auto nodeId = name.upToFirstOccurrenceOf (".", false, false);
        const auto parameterId = name.fromFirstOccurrenceOf (".", false, false);

        if (nodeId.isEmpty() || parameterId.isEmpty())
            continue;

        auto* node = getNodeWithId (nodeId);
        auto* p = node != nullptr ? node->getParameterFromName (parameterId) : nullptr;

        if (p == nullptr)
            continue;

        // The value goes through the parameter's tree with the undo manager, which makes the
        // change part of the undo history when there is one.
        p->getTreeWithValue().setProperty (PropertyIds::Value, quor::parser_text::toDouble (property.value), getUndoManager());
        p->setChangedByData (true);
    }

    return true;
}

// Creates the node first, then its "Nodes" entries one after another with that node as their
// parent, so a whole branch is finished before its next sibling starts. Data that is no object
// gives false and a node that can't be created gives undefined. Neither holds an object, so the
// caller one level up stops in both cases; nodes made up to then stay.
juce::var DspNetwork::createFromJSON (const juce::var& jsonData, const juce::var& parent)
{
    if (jsonData.getDynamicObject() == nullptr || jsonData.isArray())
        return false;

    auto node = createAndAdd (jsonData["FactoryPath"].toString(), jsonData["ID"].toString(), parent);

    if (node.getObject() == nullptr)
        return {};

    // Depth is bounded by the network's own nesting limit: a child that would nest too
    // deep is not created, which ends the walk.
    if (const auto* children = jsonData["Nodes"].getArray())
        for (const auto& child : *children)
            if (createFromJSON (child, node).getObject() == nullptr)
                return {};

    return node;
}

bool DspNetwork::performScriptUndo()
{
    // With undo disabled the manager isn't touched and the script gets false, the same answer as
    // for an empty history.
    return undoEnabled && undoManager.undo();
}

// Ties each script name to a lambda that captures nothing and receives the network as its first
// argument. Arguments arrive as untyped values and are converted here, before the C++ method sees
// them. Methods without a result return an empty var, which a script sees as undefined.
void DspNetwork::registerScriptMethods()
{
    using V = juce::var;
    using A = quor::ApiClass;

    addFunction1 ("processBlock", [] (A* o, V d) -> V { castNetwork (o)->processScriptBlock (d); return {}; });
    // The block size is passed as a double like the sample rate, so any rounding is left to
    // prepareToPlay.
    addFunction2 ("prepareToPlay", [] (A* o, V rate, V block) -> V { castNetwork (o)->prepareToPlay (quor::parser_text::toDouble (rate), quor::parser_text::toDouble (block)); return {}; });
    addFunction2 ("create", [] (A* o, V path, V id) -> V { return castNetwork (o)->createNodeFromPath (path.toString(), id.toString()); });
    addFunction3 ("createAndAdd", [] (A* o, V path, V id, V parent) -> V { return castNetwork (o)->createAndAdd (path.toString(), id.toString(), parent); });
    addFunction1 ("get", [] (A* o, V id) -> V { return castNetwork (o)->getNodeFromVar (id); });
    addFunction1 ("setForwardControlsToParameters", [] (A* o, V b) -> V { castNetwork (o)->setForwardControlsToParameters ((bool) b); return {}; });
    addFunction1 ("setParameterDataFromJSON", [] (A* o, V d) -> V { return castNetwork (o)->setParameterDataFromJSON (d); });
    addFunction1 ("createTest", [] (A*, V) -> V { return {}; });
    addFunction2 ("clear", [] (A* o, V fromGraph, V unused) -> V { castNetwork (o)->clear ((bool) fromGraph, (bool) unused); return {}; });
    addFunction2 ("createFromJSON", [] (A* o, V d, V parent) -> V { return castNetwork (o)->createFromJSON (d, parent); });
    addFunction ("undo", [] (A* o) -> V { return castNetwork (o)->performScriptUndo(); });
}

// This list is written by hand and isn't derived from registerScriptMethods, so a new, renamed or
// changed method needs an edit in both places. Entries are in alphabetical order, and each call
// builds a fresh tree that the caller may alter.
juce::ValueTree DspNetwork::getApiDocumentation()
{
    juce::ValueTree doc ("DspNetwork");
    doc.appendChild (makeDocEntry ("clear", "(bool removeNodesFromSignalChain, bool removeUnusedNodes)", "", "Removes all nodes. "), nullptr);
    doc.appendChild (makeDocEntry ("create", "(String path, String id)", "var", "Creates and returns a node with the given path (`factory.node`). If a node with the id already exists, it returns this node. "), nullptr);
    doc.appendChild (makeDocEntry ("createAndAdd", "(String path, String id, var parent)", "var", "Creates a node, names it automatically and adds it at the end of the given parent. "), nullptr);
    doc.appendChild (makeDocEntry ("createFromJSON", "(var jsonData, var parent)", "var", "Creates multiple nodes from the given JSON object. "), nullptr);
    doc.appendChild (makeDocEntry ("createTest", "(var testData)", "var", "Creates a test object for this network. "), nullptr);
    doc.appendChild (makeDocEntry ("deleteIfUnused", "(String id)", "bool", "Deletes the node if it is not in a signal path. "), nullptr);
    doc.appendChild (makeDocEntry ("get", "(var id)", "var", "Returns a reference to the node with the given id. "), nullptr);
    doc.appendChild (makeDocEntry ("prepareToPlay", "(double sampleRate, double blockSize)", "", "Initialise processing of all nodes. "), nullptr);
    doc.appendChild (makeDocEntry ("processBlock", "(var data)", "", "Process the given channel array with the node network. "), nullptr);
    doc.appendChild (makeDocEntry ("setForwardControlsToParameters", "(bool shouldForward)", "", "Defines whether the UI controls of this script control the parameters or regular script callbacks. "), nullptr);
    doc.appendChild (makeDocEntry ("setParameterDataFromJSON", "(var jsonData)", "bool", "Sets the parameters of this node according to the JSON data. "), nullptr);
    doc.appendChild (makeDocEntry ("undo", "", "bool", "Undo the last action. "), nullptr);
    return doc;
}

} // namespace nodeflow
