/*
 * Implements the storage of a script namespace, the lookups over it and its teardown, for plain
 * namespaces and for the root with its registries. Lookups by name return nullptr on a miss, and
 * checkDeclarationConflict compares storage kinds at root level. For the debugger, getChildElement
 * presents registers, inline functions and constants as one index range. Teardown of the root
 * drops the debug rows first, then empties inline function bodies before dropping the functions,
 * because call nodes can keep functions alive in a ring.
 */
#include "scripting_base/engine/ScriptFunctions.h"
#include "scripting_base/debug/EngineDebugEntries.h"

namespace quor
{

ScriptRoot::JavascriptNamespace::~JavascriptNamespace()
{
    // Cleared first, so that debugger rows holding a weak reference read void instead of reaching
    // members that are about to go.
    masterReference.clear();
    releaseInlineFunctions();

    // The engine's teardown frees what only it holds; a root that something else kept (a
    // debugger's row after a recompile) lets its namespaces go later, with constants that may
    // nest a million deep.
    ScriptValueGraph::releaseValues (constObjects);
    constObjects.clear();
}

void ScriptRoot::JavascriptNamespace::releaseInlineFunctions()
{
    // A call node holds its inline function, so a function that calls itself (or one that
    // calls it back) would keep itself alive through its own body.
    for (auto* f : inlineFunctions)
        f->body.reset();

    inlineFunctions.clear();
}

ScriptRoot::InlineFunction::Object* ScriptRoot::JavascriptNamespace::getInlineFunction (const juce::Identifier& name) const
{
    for (auto* f : inlineFunctions)
        if (f->name == name)
            return f;

    return nullptr;
}

// For numParameters 2, a function mix with two parameters is added as "mix" from the root and as
// "Tools.mix" from a namespace Tools. Names are appended; what the array already holds stays.
void ScriptRoot::JavascriptNamespace::collectInlineFunctionNames (int numParameters, juce::StringArray& names) const
{
    const bool isRoot = id.toString() == "root";

    for (auto* f : inlineFunctions)
        if (numParameters == -1 || f->getNumParameters() == numParameters)
            names.add (isRoot ? f->name.toString() : id.toString() + "." + f->name.toString());
}

juce::Identifier ScriptRoot::JavascriptNamespace::getObjectName() const
{
    return dynamic_cast<const QuorSpecialData*> (this) != nullptr ? "RootNamespace" : "Namespace";
}

int ScriptRoot::JavascriptNamespace::getNumChildElements() const
{
    return varRegister.getNumUsedRegisters() + inlineFunctions.size() + constObjects.size();
}

// With 2 registers and 3 functions, index 1 is a register, index 4 the third function (4 - 2 = 2)
// and index 6 the second constant (6 - 2 - 3 = 1). getNumChildElements adds up the same three
// counts, so both must change together.
DebugInformationBase* ScriptRoot::JavascriptNamespace::getChildElement (int index)
{
    const auto numRegisters = varRegister.getNumUsedRegisters();
    const auto numFunctions = inlineFunctions.size();

    if (! juce::isPositiveAndBelow (index, numRegisters + numFunctions + constObjects.size()))
        return nullptr;

    juce::WeakReference<JavascriptNamespace> weakThis (this);
    const auto toLocation = [] (const juce::Array<Location>& locations, int i) -> DebugableObjectBase::Location
    {
        const auto l = locations[i];
        return { l.fileName, l.charNumber };
    };

    if (index < numRegisters)
    {
        const auto name = varRegister.getRegisterName (index);
        auto value = [weakThis, index]() -> juce::var
        {
            if (auto* ns = weakThis.get())
                if (index < ns->varRegister.getNumUsedRegisters())
                    return ns->varRegister.getValueReference (index);

            return {};
        };

        return new LambdaValueInformation (value, name, id, DebugInformation::RegisterVariable, toLocation (registerLocations, index),
                                           comments[name].toString());
    }

    if (index < numRegisters + numFunctions)
    {
        auto* f = inlineFunctions[index - numRegisters].get();
        return new DebugableObjectInformation (f, f->getObjectName(), DebugInformation::InlineFunction, id, comments[f->name].toString());
    }

    const auto k = index - numRegisters - numFunctions;
    const auto name = constObjects.getName (k);
    auto value = [weakThis, k]() -> juce::var
    {
        if (auto* ns = weakThis.get())
            if (juce::isPositiveAndBelow (k, ns->constObjects.size()))
                return ns->constObjects.getValueAt (k);

        return {};
    };

    return new LambdaValueInformation (value, name, id, DebugInformation::Constant, toLocation (constLocations, k), comments[name].toString());
}

//==============================================================================
void ScriptRoot::Callback::cleanLocalProperties()
{
    // Released in place through the pointer, so the names and their positions in the set stay.
    for (int i = 0; i < localProperties.size(); ++i)
        ScriptValueGraph::release (*localProperties.getVarPointerAt (i));

    for (int i = 0; i < numParameters; ++i)
        parameterValues[(size_t) i] = juce::var();
}

//==============================================================================
ScriptRoot::QuorSpecialData::QuorSpecialData (RootObject* owner)
    : JavascriptNamespace ("root"), root (owner), globals (new NameIndexedObject())
{
}

ScriptRoot::QuorSpecialData::~QuorSpecialData()
{
    // clear() needs the namespaces still in place to empty their inline functions, so the array
    // goes after it.
    clear();
    namespaces.clear();
}

ScriptRoot::JavascriptNamespace* ScriptRoot::QuorSpecialData::findNamespace (const juce::Identifier& namespaceId)
{
    if (namespaceId.toString() == "root")
        return this;

    for (auto* ns : namespaces)
        if (ns->id == namespaceId)
            return ns;

    return nullptr;
}

ScriptRoot::Callback* ScriptRoot::QuorSpecialData::findCallback (const juce::Identifier& callbackId)
{
    for (auto* c : callbacks)
        if (c->name == callbackId)
            return c;

    return nullptr;
}

// apiIds and apiClasses run parallel: the position of the id is the position of the class, so both
// must be filled in the same order.
ApiClass* ScriptRoot::QuorSpecialData::findApiClass (const juce::Identifier& className) const
{
    auto index = apiIds.indexOf (className);
    return index >= 0 ? apiClasses[index].get() : nullptr;
}

juce::String ScriptRoot::QuorSpecialData::getStorageTypeName (VariableStorageType type)
{
    // Indexed by the enum's value, so the order must match VariableStorageType: Register is 3 and
    // gives "register variable".
    static const char* const names[] = { "undeclared", "local variable", "variable", "register variable", "const variable", "global variable" };
    return names[(int) type];
}

void ScriptRoot::QuorSpecialData::checkDeclarationConflict (VariableStorageType declaredType, const juce::Identifier& name, const CodeLocation& l) const
{
    using Type = VariableStorageType;

    // A local may shadow a root-level name of any kind, so it is not checked.
    if (declaredType == Type::Undeclared || declaredType == Type::LocalScope)
        return;

    auto existing = Type::Undeclared;

    if (constObjects.contains (name))
        existing = Type::ConstVariables;
    else if (varRegister.getRegisterIndex (name) != -1)
        existing = Type::Register;
    else if (globals != nullptr && globals->hasProperty (name))
        existing = Type::Globals;
    else if (root != nullptr && root->hasProperty (name))
        existing = Type::RootScope;

    // A second declaration of the same kind passes here. Declaring x as a register when a constant
    // x exists raises "Identifier x is already defined as const variable".
    if (existing == Type::Undeclared || existing == declaredType)
        return;

    l.throwError ("Identifier " + name.toString() + " is already defined as " + getStorageTypeName (existing));
}

// Debug rows go before the objects they describe. The namespaces, registers and included files
// stay in place, and globals is null afterwards, which checkDeclarationConflict allows for.
void ScriptRoot::QuorSpecialData::clear()
{
    clearDebugInformation();
    apiClasses.clear();
    apiIds.clear();

    for (auto* ns : namespaces)
        ns->releaseInlineFunctions();

    releaseInlineFunctions();
    constObjects.clear();
    callbacks.clear();
    globals = nullptr;
}

} // namespace quor
