#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Base of every script API object ("Engine", "Math", ...): named constants and six
    method tables, one per argument count from 0 to 5, of 64 slots each.

    The script parser resolves "Class.member" against these tables once, when it parses
    a script, and the running call then reaches the method by its slot. A method wrapper
    receives the call's arguments (always an array of five values, void where no
    argument was given) and may throw a juce::String as a plain text error, which the
    calling node reports at its own script location.

    This is the part of the API object base that the interpreter needs to resolve and
    call API members; script objects and their error reports build on it.

    Threads: the tables are filled in the constructor of the derived class and only read
    afterwards, so any thread may call into them.
*/
class ApiClass : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ApiClass>;
    using Wrapper = juce::var (*) (ApiClass& object, const juce::var* arguments);

    static constexpr int maxArguments = 5;
    static constexpr int numSlotsPerTable = 64;

    explicit ApiClass (int numConstants);
    ~ApiClass() override = default;

    /** The name under which scripts know the class, such as "Engine". */
    virtual juce::Identifier getObjectName() const = 0;

    void addFunction (const juce::Identifier& name, Wrapper wrapper)  { addFunctionWithArguments (0, name, wrapper); }
    void addFunction1 (const juce::Identifier& name, Wrapper wrapper) { addFunctionWithArguments (1, name, wrapper); }
    void addFunction2 (const juce::Identifier& name, Wrapper wrapper) { addFunctionWithArguments (2, name, wrapper); }
    void addFunction3 (const juce::Identifier& name, Wrapper wrapper) { addFunctionWithArguments (3, name, wrapper); }
    void addFunction4 (const juce::Identifier& name, Wrapper wrapper) { addFunctionWithArguments (4, name, wrapper); }
    void addFunction5 (const juce::Identifier& name, Wrapper wrapper) { addFunctionWithArguments (5, name, wrapper); }

    /** Fills the first free constant slot; a constant without a free slot is dropped. */
    void addConstant (const juce::Identifier& name, const juce::var& value);

    /** The method's slot and argument count; slot -1 when no table has the name. */
    void findFunction (const juce::Identifier& name, int& slot, int& numArguments) const;

    /** The name in a table slot; empty for an empty or invalid slot. */
    juce::Identifier getFunctionName (int numArguments, int slot) const;

    /** Calls the method in the slot that findFunction gave. */
    juce::var callFunction (int slot, const juce::var* arguments, int numArguments);

    int findConstant (const juce::Identifier& name) const;
    juce::var getConstantValue (int index) const;
    int getNumConstants() const { return constantNames.size(); }

    /** Methods whose result depends only on their arguments (empty unless filled). */
    bool isConstantMethod (const juce::Identifier& name) const { return constantMethods.contains (name); }

protected:
    juce::Array<juce::Identifier> constantMethods;

private:
    void addFunctionWithArguments (int numArguments, const juce::Identifier& name, Wrapper wrapper);

    struct Slot
    {
        juce::Identifier name;
        Wrapper wrapper = nullptr;
    };

    std::array<std::array<Slot, numSlotsPerTable>, maxArguments + 1> tables;
    int maxConstants;
    juce::Array<juce::Identifier> constantNames;
    juce::Array<juce::var> constantValues;

    JUCE_DECLARE_NON_COPYABLE (ApiClass)
};

} // namespace quor
