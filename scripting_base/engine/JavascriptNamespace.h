#pragma once

#include "scripting_base/engine/ScriptNodes.h"

namespace quor
{

/** The storage of one script namespace: constants, 32 registers and inline functions,
    each with the doc comment and source location of its declaration.

    The declaration pre-pass creates namespaces and claims register slots; the parser
    then resolves names to an index or a value cell here, so running code reaches
    constants and registers without name lookups.

    Threads: filled while a script compiles, on the compiling thread; read and written by
    running script code. Each compile builds a new engine with new namespaces instead of
    changing those of a running one, so the namespace takes no lock.
*/
struct ScriptRoot::JavascriptNamespace : public juce::ReferenceCountedObject,
                                         public DebugableObject,
                                         public QuorJavascriptEngine::CyclicReferenceCheckBase
{
    using Ptr = juce::ReferenceCountedObjectPtr<JavascriptNamespace>;

    /** A declaration's place: the included file's name (empty for the main text) and a
        byte offset into that text. */
    struct Location
    {
        juce::String fileName;
        int charNumber = 0;
    };

    explicit JavascriptNamespace (const juce::Identifier& namespaceId) : id (namespaceId) {}
    ~JavascriptNamespace() override;

    /** The inline function of that name, or nullptr. */
    InlineFunction::Object* getInlineFunction (const juce::Identifier& name) const;

    /** Drops the inline functions and their bodies. */
    void releaseInlineFunctions();

    /** Names of the inline functions with that many parameters (all for -1), prefixed
        with the namespace id and "." except in the root namespace. */
    void collectInlineFunctionNames (int numParameters, juce::StringArray& names) const;

    // The reference-cycle check: preparing prepares the constants and registers in use that
    // take part, and every inline function; the walk ("Checking namespace " + id) checks the
    // constants and registers under id + "." + their names, then walks the inline functions.
    void prepareCycleCheck() override;
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    // The debugger's view of the namespace: named by its id, with its registers in use,
    // then its inline functions, then its constants as children, made when asked for.
    juce::Identifier getObjectName() const override;
    juce::String getDebugName() const override { return id.toString(); }
    juce::String getDebugValue() const override { return id.toString(); }
    juce::Identifier getInstanceName() const override { return id; }
    juce::String getDebugDataType() const override { return "Namespace"; }
    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;

    juce::Identifier id;
    juce::ReferenceCountedArray<InlineFunction::Object> inlineFunctions;
    juce::NamedValueSet constObjects;
    RegisterBank varRegister;
    juce::NamedValueSet comments;
    juce::Array<Location> registerLocations;
    juce::Array<Location> constLocations;
    Location namespaceLocation;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptNamespace)
};

/** Anything that can show its current local variables as one object for the
    debugger: callbacks, script functions and inline functions. */
struct ScriptRoot::LocalScopeCreator
{
    virtual ~LocalScopeCreator();
    virtual juce::DynamicObject::Ptr createScope() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalScopeCreator)
};

/** A callback that the owner declared (onInit, onNoteOn, ...) with up to four
    parameters; the script defines its body by writing a function of that name. */
struct ScriptRoot::Callback : public juce::DynamicObject,
                             public DebugableObject,
                             public LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<Callback>;
    static constexpr int maxParameters = 4;

    Callback (const juce::Identifier& callbackName, int numParams, double bufferTimeMs)
        : name (callbackName), numParameters (juce::jlimit (0, maxParameters, numParams)), bufferTime (bufferTimeMs)
    {
        for (auto& v : parameterValues)
            v = juce::var::undefined();
    }

    /** Locals keep their names with the value void; parameters become void. */
    void cleanLocalProperties();

    /** The callback's name followed by "()". */
    juce::String getNameText() const { return name.toString() + "()"; }

    // The debugger's view: parameters first, then locals, as children.
    juce::Identifier getObjectName() const override { return name; }
    juce::String getDebugName() const override { return getNameText(); }
    juce::String getDebugDataType() const override { return "Callback"; }
    juce::String getDebugValue() const override;
    int getNumChildElements() const override { return numParameters + localProperties.size(); }
    DebugInformationBase* getChildElement (int index) override;

    juce::DynamicObject::Ptr createScope() override;

    /** Stays 0: nothing measures callback durations here. */
    double measuredDuration = 0.0;

    std::array<juce::Identifier, maxParameters> parameters;
    std::array<juce::var, maxParameters> parameterValues;
    juce::NamedValueSet localProperties;
    std::unique_ptr<BlockStatement> statements;
    juce::Identifier name;
    int numParameters;
    double bufferTime;
    bool isDefined = false;
};

/** The root namespace ("root") with the engine's registries: API classes, namespaces,
    callbacks, the globals object and the included files. */
struct ScriptRoot::QuorSpecialData : public JavascriptNamespace
{
    using Ptr = juce::ReferenceCountedObjectPtr<QuorSpecialData>;

    /** Storage kinds of the declaration conflict check, in message order. */
    enum class VariableStorageType { Undeclared = 0, LocalScope, RootScope, Register, ConstVariables, Globals };

    struct ExternalFileData
    {
        juce::File file;
        juce::String scriptName;
        juce::Result result = juce::Result::ok();
    };

    explicit QuorSpecialData (RootObject* owner);
    ~QuorSpecialData() override;

    /** The special data itself for "root", else the named namespace, else nullptr. */
    JavascriptNamespace* findNamespace (const juce::Identifier& namespaceId);
    Callback* findCallback (const juce::Identifier& callbackId);
    ApiClass* findApiClass (const juce::Identifier& className) const;

    /** Raises "Identifier x is already defined as <kind>" when a root-level name of
        another storage kind exists. */
    void checkDeclarationConflict (VariableStorageType declaredType, const juce::Identifier& name, const CodeLocation& l) const;
    static juce::String getStorageTypeName (VariableStorageType type);

    void clear();

    juce::ReferenceCountedArray<ApiClass> apiClasses;
    juce::Array<juce::Identifier> apiIds;
    juce::ReferenceCountedArray<JavascriptNamespace> namespaces;
    RootObject* root;
    juce::DynamicObject::Ptr globals;

    /** The script processor that owns the engine (null for a bare engine); set by the
        engine's constructor, it outlives the engine. */
    ScriptEngineOwner* owner = nullptr;
    juce::ReferenceCountedArray<Callback> callbacks;
    juce::OwnedArray<ExternalFileData> includedFiles;

    /** The scope objects of this engine's script functions that are alive (see
        ScriptCallScope::Registry): the teardown empties the cycles that only they hold. */
    const ScriptCallScope::Registry::Ptr scopeRegistry { new ScriptCallScope::Registry() };

    // The reference-cycle check over the root namespace and then every namespace, which
    // writes the fraction done to the state's progress ("Checking root namespace").
    void prepareCycleCheck() override;
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    /** Builds the list the script tools show (constants, registers, API classes,
        globals, root variables, inline functions, defined callbacks). */
    void createDebugInformation (RootObject& rootObject);
    void clearDebugInformation();

    /** Root names left out of the debug list ("exec", "Math", "Globals", ...). */
    static bool isHiddenName (const juce::Identifier& name);

    /** Guards debugInformation while it is emptied or built; readers do not take it. */
    juce::CriticalSection debugLock;
    juce::ReferenceCountedArray<DebugInformationBase> debugInformation;
};

} // namespace quor
