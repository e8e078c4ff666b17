/*
 * Implements the script-facing methods of a reference to one module, held weakly so that the
 * module can be deleted while a script still keeps the reference. Calls such as getId and
 * setAttribute pass through checkValid first and go on to the module when it lives, while the
 * subscript helpers test the pointer without a report. Text to restore runs through readState
 * before anything is changed, so unreadable text is reported and has no effect. The chain methods
 * look up a child by index, let moduleManager add to it and wrap the result in a new
 * ScriptingModulator.
 */
#include "scripting/api_objects/ScriptModuleReferenceBase.h"
#include "scripting/api_objects/ProcessorStateText.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/Modulator.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/ScriptingModulator.h"
#include "scripting/api_objects/ScriptReferenceUtilities.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/ValueConversions.h"
#include "tools/zlib/BoundedZlibExpansion.h"

namespace quor::ScriptingObjects
{

namespace
{
// One constant for "ScriptParameters" plus one per attribute, matching what the constructor body
// adds: a module with 12 attributes gives 13. Keep both places in step when a constant is added.
int countConstants (Processor* p)
{
    return p != nullptr ? p->getNumAttributes() + 1 : 1;
}

// dynamic_cast of a null pointer yields null, so a deleted module, a module of another kind and a
// script processor without content all come back as null.
ScriptingApi::Content* getContentOf (Processor* p)
{
    auto* script = dynamic_cast<ProcessorWithScriptingContent*> (p);
    return script != nullptr ? script->getScriptingContent() : nullptr;
}
} // namespace

ScriptModuleReferenceBase::ScriptModuleReferenceBase (ProcessorWithScriptingContent* owner, Processor* target, const juce::String& invalidName)
    : ConstScriptingObject (owner, countConstants (target)),
      module (target),
      moduleManager (target, *this)
{
    // The name is stored here once, so it stays as it was at construction, while getDebugName and
    // getId ask the live module.
    setInstanceName (target != nullptr ? target->getId() : invalidName);

    if (target == nullptr)
        return;

    addScriptParametersConstant (*this, target);

    // The constant's value is the attribute's index, so the third attribute gets 2 and a script
    // can pass the constant straight to getAttribute or setAttribute.
    for (int i = 0; i < target->getNumAttributes(); ++i)
        addConstant (target->getAttributeId (i).toString(), i);
}

ScriptModuleReferenceBase::~ScriptModuleReferenceBase() = default;

juce::String ScriptModuleReferenceBase::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

// The report uses the stored instanceName because a deleted module can no longer be asked for its
// id. Callers must still leave after false, since they dereference module next.
bool ScriptModuleReferenceBase::checkValid() const
{
    if (module.get() != nullptr)
        return true;

    raiseScriptError (getObjectName().toString() + " " + instanceName + " does not exist.");
    return false;
}

juce::String ScriptModuleReferenceBase::getId() const
{
    return checkValid() ? module->getId() : juce::String();
}

juce::String ScriptModuleReferenceBase::getType() const
{
    return checkValid() ? module->getType().toString() : juce::String();
}

void ScriptModuleReferenceBase::setAttribute (int parameterIndex, float newValue)
{
    // No range check here: the module's setter decides what an index means; the dispatch
    // slot of an unknown index is ignored by Processor::setAttribute.
    if (checkValid())
        module->setAttribute (parameterIndex, newValue, dispatch::DispatchType::async);
}

void ScriptModuleReferenceBase::setBypassed (bool shouldBeBypassed)
{
    if (checkValid())
        module->setBypassed (shouldBeBypassed, dispatch::DispatchType::allQueues);
}

bool ScriptModuleReferenceBase::isBypassed() const
{
    return checkValid() && module->isBypassed();
}

// The index is handed to the module unchecked, unlike in getAttributeId; 0.0 is the fallback for a
// missing module.
double ScriptModuleReferenceBase::getAttribute (int index) const
{
    return checkValid() ? (double) module->getAttribute (index) : 0.0;
}

juce::String ScriptModuleReferenceBase::getAttributeId (int index) const
{
    // With 5 attributes, 4 is the last index accepted; 5 or -1 gives an empty text without a
    // report.
    if (! checkValid() || ! juce::isPositiveAndBelow (index, module->getNumAttributes()))
        return {};

    return module->getAttributeId (index).toString();
}

int ScriptModuleReferenceBase::getAttributeIndex (juce::String id) const
{
    // An empty text is turned away before the Identifier is built, because JUCE does not allow an
    // Identifier made from an empty string.
    if (! checkValid() || id.isEmpty())
        return -1;

    return module->getAttributeIndex (juce::Identifier (id));
}

int ScriptModuleReferenceBase::getNumAttributes() const
{
    return checkValid() ? module->getNumAttributes() : 0;
}

// Matches by text alone: a numeric subscript 1 becomes "1" and finds an attribute only if its id
// is "1", not the one at index 1. A deleted module gives -1 without a report.
int ScriptModuleReferenceBase::findAttributeForSubscript (const juce::var& indexExpression) const
{
    const auto text = indexExpression.toString();

    if (text.isEmpty() || module.get() == nullptr)
        return -1;

    for (int i = 0; i < module->getNumAttributes(); ++i)
        if (module->getAttributeId (i).toString() == text)
            return i;

    return -1;
}

juce::var ScriptModuleReferenceBase::readAttributeSubscript (int index) const
{
    // The attribute itself; an id the module does not have (-1) reads undefined.
    if (module.get() == nullptr || ! juce::isPositiveAndBelow (index, module->getNumAttributes()))
        return juce::var::undefined();

    return (double) module->getAttribute (index);
}

void ScriptModuleReferenceBase::writeAttributeSubscript (int index, const juce::var& newValue)
{
    // An id the module does not have resolves to -1: nothing is written.
    if (module.get() != nullptr && juce::isPositiveAndBelow (index, module->getNumAttributes()))
        setAttribute (index, (float) parser_text::toDouble (newValue));
}

//==============================================================================
juce::String ScriptModuleReferenceBase::writeState (const juce::ValueTree& tree)
{
    return valueTreeToBase64 (tree);
}

juce::ValueTree ScriptModuleReferenceBase::readState (const juce::String& base64State)
{
    juce::MemoryBlock compressed, expanded;
    juce::ValueTree tree;

    // The order is fixed: Base64 to compressed bytes, those to expanded bytes, those to a tree.
    // The || stops at the first step that fails, so no step runs on the output of a failed one.
    // maxStateBytes bounds both the decoded and the expanded size, as a small compressed text can
    // expand to a very large one.
    if (BoundedBase64::decode (base64State, compressed, maxStateBytes).failed()
        || BoundedZlibExpansion::expand (compressed.getData(), compressed.getSize(), expanded, maxStateBytes).failed()
        || BoundedValueTreeReader::read (expanded, tree).failed())
        return {};

    return tree;
}

// Shares its helper with exportScriptControls; the last argument is what tells the two exports
// apart.
juce::String ScriptModuleReferenceBase::exportState() const
{
    return checkValid() ? exportProcessorAsBase64 (module.get(), false) : juce::String();
}

void ScriptModuleReferenceBase::restoreState (juce::String base64State)
{
    if (! checkValid())
        return;

    // The text is parsed here just to test it, before the audio is suspended, so bad text costs no
    // interruption. The tree is dropped and the text itself is passed on below.
    if (! readState (base64State).isValid())
    {
        raiseScriptError ("Can't load module state");
        return;
    }

    // The audio is held off the module while it rebuilds; the module keeps its own id.
    const ScopedAudioSuspension suspension (*module->getMainController(), getOwnerProcessor());

    // The suspension lives to the end of the function, so a failure is reported while the audio is
    // still held and released afterwards.
    if (const auto r = restoreProcessorFromBase64 (module.get(), base64State, false); r.failed())
        raiseScriptError (r.getErrorMessage());
}

void ScriptModuleReferenceBase::restoreScriptControls (juce::String base64Controls)
{
    // The content is looked up before checkValid, so a reference whose module is gone gets the
    // "Script Processors" message below.
    auto* content = getContentOf (module.get());

    if (content == nullptr)
    {
        raiseScriptError ("restoreScriptControls can only be used on Script Processors");
        return;
    }

    if (! checkValid())
        return;

    const auto tree = readState (base64Controls);

    if (! tree.isValid())
    {
        raiseScriptError ("Can't load module state");
        return;
    }

    // The decoded tree goes straight to the content; unlike restoreState, this path takes no
    // ScopedAudioSuspension here.
    if (const auto r = content->restoreFromPresetTree (tree); r.failed())
        raiseScriptError (r.getErrorMessage());
}

juce::String ScriptModuleReferenceBase::exportScriptControls() const
{
    auto* content = getContentOf (module.get());

    if (content == nullptr)
    {
        raiseScriptError ("exportScriptControls can only be used on Script Processors");
        return {};
    }

    return checkValid() ? exportProcessorAsBase64 (module.get(), true) : juce::String();
}

//==============================================================================
Chain* ScriptModuleReferenceBase::findModulatorChain (int chainIndex) const
{
    // The module is used without a check, so callers must have passed checkValid first. The range
    // test refuses negative indices and an index equal to the child count: with 3 children, 0 to 2
    // are accepted.
    auto* p = module.get();
    auto* child = juce::isPositiveAndBelow (chainIndex, p->getNumChildProcessors()) ? p->getChildProcessor (chainIndex) : nullptr;

    if (auto* chain = dynamic_cast<ModulatorChain*> (child))
        return chain;

    raiseScriptError ("Modulator Chain with index " + juce::String (chainIndex) + " does not exist");
    return nullptr;
}

juce::var ScriptModuleReferenceBase::getModulatorChain (int chainIndex)
{
    if (! checkValid())
        return {};

    auto* p = module.get();
    auto* child = juce::isPositiveAndBelow (chainIndex, p->getNumChildProcessors()) ? p->getChildProcessor (chainIndex) : nullptr;
    // The cast is to Modulator, not ModulatorChain as in findModulatorChain, so a child that is a
    // plain Modulator is accepted here but refused by addModulator.
    auto* modulator = dynamic_cast<Modulator*> (child);

    if (modulator == nullptr)
        raiseScriptError ("Modulator Chain with index " + juce::String (chainIndex) + " does not exist");

    return juce::var (new ScriptingModulator (getOwnerProcessor(), modulator));
}

juce::var ScriptModuleReferenceBase::addModulator (int chainIndex, juce::String typeName, juce::String modName)
{
    if (! checkValid())
        return {};

    auto* chain = findModulatorChain (chainIndex);

    if (chain == nullptr)
        return {};

    // The cast also covers a null result, so a failed add returns void instead of a reference
    // without a module.
    auto* added = dynamic_cast<Modulator*> (moduleManager.addModule (chain, typeName, modName, -1));
    return added != nullptr ? juce::var (new ScriptingModulator (getOwnerProcessor(), added)) : juce::var();
}

// Common path of the two public variants below, which differ in the isStatic flag they pass. It
// returns void when the module, the source, the chain or the new receiver is missing.
juce::var ScriptModuleReferenceBase::addGlobalReceiver (int chainIndex, const juce::var& source, const juce::String& modName, bool isStatic)
{
    if (! checkValid())
        return {};

    // The source must be a ScriptingModulator object; a number, a text or another object gives
    // null here and ends the call without a report.
    auto* sourceRef = dynamic_cast<ScriptingModulator*> (source.getObject());

    if (sourceRef == nullptr)
        return {};

    auto* chain = findModulatorChain (chainIndex);

    if (chain == nullptr)
        return {};

    auto* receiver = moduleManager.addGlobalModulatorReceiver (chain, sourceRef->getModule(), modName, isStatic);
    return receiver != nullptr ? juce::var (new ScriptingModulator (getOwnerProcessor(), receiver)) : juce::var();
}

juce::var ScriptModuleReferenceBase::addGlobalModulator (int chainIndex, juce::var globalMod, juce::String modName)
{
    return addGlobalReceiver (chainIndex, globalMod, modName, false);
}

juce::var ScriptModuleReferenceBase::addStaticGlobalModulator (int chainIndex, juce::var timeVariantMod, juce::String modName)
{
    return addGlobalReceiver (chainIndex, timeVariantMod, modName, true);
}

} // namespace quor::ScriptingObjects
