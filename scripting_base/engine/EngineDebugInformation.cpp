/*
 * Supplies the script tools with what they show about an engine: a flat list of rows, plus lookups
 * by token. createDebugInformation fills the list under debugLock, and getEntryCount and getEntry
 * read it by index. Rows for constants, registers, callback parameters and locals store no value;
 * each has a closure over a weak reference that fetches it when asked and gives void once the
 * owner is gone. Hover text and object lookup instead evaluate the token in the engine and turn
 * script errors into an empty result.
 */
#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "scripting_base/debug/ManualDebugObjects.h"

namespace quor
{

namespace engine_debug_information
{
    DebugableObjectBase::Location toDebugLocation (const ScriptRoot::JavascriptNamespace::Location& l)
    {
        return { l.fileName, l.charNumber };
    }

    juce::String commentFor (const ScriptRoot::JavascriptNamespace& ns, const juce::Identifier& name)
    {
        return ns.comments[name].toString();
    }
}

bool ScriptRoot::QuorSpecialData::isHiddenName (const juce::Identifier& name)
{
    static const juce::Array<juce::Identifier> hiddenNames { "exec", "eval", "trace", "charToInt", "parseInt", "parseFloat",
                                                             "typeof", "Object", "Math", "JSON", "Integer", "Content",
                                                             "SynthParameters", "Engine", "Synth", "Sampler", "Globals",
                                                             "include" };
    return hiddenNames.contains (name);
}

// Waits for a build in progress, as both hold debugLock. A tool that still holds a row's Ptr keeps
// that row alive past the clear.
void ScriptRoot::QuorSpecialData::clearDebugInformation()
{
    const juce::ScopedLock sl (debugLock);
    debugInformation.clear();
}

void ScriptRoot::QuorSpecialData::createDebugInformation (RootObject& rootObject)
{
    using namespace engine_debug_information;

    const juce::ScopedLock sl (debugLock);
    debugInformation.clear();

    juce::WeakReference<JavascriptNamespace> weakThis (this);

    for (int i = 0; i < constObjects.size(); ++i)
    {
        const auto name = constObjects.getName (i);
        // The position is tested again on each read, because clear() empties constObjects while
        // the namespace itself is still alive: with i = 2 and no constants left, the row reads
        // void.
        auto value = [weakThis, i]() -> juce::var
        {
            if (auto* ns = weakThis.get())
                if (juce::isPositiveAndBelow (i, ns->constObjects.size()))
                    return ns->constObjects.getValueAt (i);

            return {};
        };

        // constLocations runs parallel to constObjects: the pre-pass sets the constant and adds
        // its location together, so index i means the same declaration in both.
        debugInformation.add (new LambdaValueInformation (value, name, {}, DebugInformation::Constant,
                                                          toDebugLocation (constLocations[i]), commentFor (*this, name)));
    }

    for (int i = 0; i < varRegister.getNumUsedRegisters(); ++i)
    {
        const auto name = varRegister.getRegisterName (i);
        auto value = [weakThis, i]() -> juce::var
        {
            if (auto* ns = weakThis.get())
                return ns->varRegister.getValueReference (i);

            return {};
        };

        debugInformation.add (new LambdaValueInformation (value, name, {}, DebugInformation::RegisterVariable,
                                                          toDebugLocation (registerLocations[i]), commentFor (*this, name)));
    }

    for (auto* api : apiClasses)
        debugInformation.add (new DebugableObjectInformation (api, api->getObjectName(), DebugInformation::ApiClass));

    // Each entry is told where its property is, so that no read of it walks the list by name.
    if (auto* g = rootObject.getProperty ("Globals").getDynamicObject())
        for (int i = 0; i < g->getProperties().size(); ++i)
            debugInformation.add (new DynamicObjectDebugInformation (g, g->getProperties().getName (i), DebugInformation::Globals, i));

    // i is the position in the full property set, not the row number. With a hidden name at 0, the
    // property at 1 still passes 1, so its entry is told the right slot.
    for (int i = 0; i < rootObject.getProperties().size(); ++i)
    {
        const auto name = rootObject.getProperties().getName (i);

        if (isHiddenName (name))
            continue;

        const auto kind = rootObject.getProperties().getValueAt (i).isMethod() ? DebugInformation::Variables : DebugInformation::ExternalFunction;
        debugInformation.add (new DynamicObjectDebugInformation (&rootObject, name, kind, i));
    }

    for (auto* ns : namespaces)
        debugInformation.add (new DebugableObjectInformation (ns, ns->id, DebugInformation::Namespace));

    for (auto* f : inlineFunctions)
        debugInformation.add (new DebugableObjectInformation (f, f->getObjectName(), DebugInformation::InlineFunction));

    for (auto* c : callbacks)
        if (c->isDefined)
            debugInformation.add (new DebugableObjectInformation (c, c->name, DebugInformation::Callback));

    // Fixed descriptions of the objects that paint routines and mouse callbacks receive.
    static ManualGraphicsObject graphicsObject;
    // Function-local statics are shared by all engines, and the rows below take their plain
    // address, so they must not become ordinary locals of this call.
    static ManualEventObject eventObject;
    debugInformation.add (new ObjectDebugInformation (&graphicsObject, -1));
    debugInformation.add (new ObjectDebugInformation (&eventObject, -1));
}

//==============================================================================
ScriptRoot::LocalScopeCreator::~LocalScopeCreator()
{
    masterReference.clear();
}

// A share of the buffer time: a duration of 0.5 against a buffer time of 10 reads "5.00%". A
// buffer time of zero or less gives "0.00%" and avoids the division.
juce::String ScriptRoot::Callback::getDebugValue() const
{
    const auto percentage = bufferTime > 0.0 ? measuredDuration / bufferTime * 100.0 : 0.0;
    return juce::String (percentage, 2) + "%";
}

// The index runs through the parameters first, then the locals: with two parameters, index 1 is
// the second parameter and index 3 the second local. Anything outside gives nullptr.
DebugInformationBase* ScriptRoot::Callback::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumChildElements()))
        return nullptr;

    juce::WeakReference<LocalScopeCreator> weakThis (this);
    const bool isParameter = index < numParameters;
    const auto childName = isParameter ? parameters[(size_t) index] : localProperties.getName (index - numParameters);

    auto value = [weakThis, isParameter, index, childName]() -> juce::var
    {
        auto* c = dynamic_cast<Callback*> (weakThis.get());

        if (c == nullptr)
            return {};

        if (isParameter)
            return c->parameterValues[(size_t) index];

        return c->localProperties[childName];
    };

    return new LambdaValueInformation (value, juce::Identifier ("%PARENT%." + childName.toString()), {},
                                       DebugInformation::Callback, {});
}

// The scope is a fresh object with the values of this moment. Later assignments to the callback's
// parameters or locals do not reach it, though arrays and objects in it are shared by reference.
juce::DynamicObject::Ptr ScriptRoot::Callback::createScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    for (int i = 0; i < numParameters; ++i)
        scope->setProperty (parameters[(size_t) i], parameterValues[(size_t) i]);

    // Set after the parameters, so a local with a parameter's name replaces it in the scope.
    for (const auto& local : localProperties)
        scope->setProperty (local.name, local.value);

    return scope;
}

//==============================================================================
int QuorJavascriptEngine::getEntryCount() const
{
    return root->getSpecialData().debugInformation.size();
}

DebugInformationBase::Ptr QuorJavascriptEngine::getEntry (int index)
{
    return root->getSpecialData().debugInformation[index];
}

void QuorJavascriptEngine::getTypeBadge (int type, juce::Colour& colour, char& letter)
{
    getEntryTypeBadge (type, letter, colour);
}

// With x holding 5, the token x gives "x: 5". The literal 5 evaluates to its own text, so it gives
// an empty string, as does a token that fails to evaluate.
juce::String QuorJavascriptEngine::getHoverText (const juce::String& token)
{
    RunScope runScope (*this);

    try
    {
        const auto value = root->evaluate (token);
        const auto text = value.toString();
        return text != token ? token + ": " + text : juce::String();
    }
    catch (const RootObject::Error&) {}
    catch (const juce::String&) {}
    catch (const std::exception&) {} // out of memory among them

    return {};
}

// The API provider's lookup by name comes first; only when it finds nothing is the token
// evaluated, and then the value's type decides. A failed evaluation gives nullptr.
DebugableObjectBase* QuorJavascriptEngine::findObject (const juce::String& token)
{
    if (token.isEmpty())
        return nullptr;

    if (auto* o = ApiProviderBase::findObject (token))
        return o;

    // Declared outside the try block because the type tests below use it after the RunScope has
    // ended.
    juce::var value;

    try
    {
        RunScope runScope (*this);
        value = root->evaluate (token);
    }
    catch (const RootObject::Error&) { return nullptr; }
    catch (const juce::String&) { return nullptr; }
    catch (const std::exception&) { return nullptr; }

    if (value.isArray())
        return ApiProviderBase::findObject ("Array");

    if (value.isString())
        return ApiProviderBase::findObject ("String");

    if (auto* o = getDebugableObject (value))
        return o;

    if (auto* d = value.getDynamicObject())
    {
        // The tools use the result without owning it: the wrapper lives until the next lookup.
        lastFoundWrapper = std::make_unique<DynamicDebugableObjectWrapper> (d, token, token);
        return lastFoundWrapper.get();
    }

    return nullptr;
}

int QuorJavascriptEngine::getNumIncludedFiles() const
{
    return root->getSpecialData().includedFiles.size();
}

// The index must be from 0 to getNumIncludedFiles() - 1: the entry is dereferenced without a test.
juce::File QuorJavascriptEngine::getIncludedFile (int index) const
{
    return root->getSpecialData().includedFiles[index]->file;
}

juce::Result QuorJavascriptEngine::getIncludedFileResult (int index) const
{
    return root->getSpecialData().includedFiles[index]->result;
}

void QuorJavascriptEngine::rebuildDebugInformation()
{
    root->getSpecialData().createDebugInformation (*root);
}

// Unlike the rebuild, this may be called when the engine has no root; there is nothing to clear
// then.
void QuorJavascriptEngine::clearDebugInformation()
{
    if (root != nullptr)
        root->getSpecialData().clearDebugInformation();
}

} // namespace quor
