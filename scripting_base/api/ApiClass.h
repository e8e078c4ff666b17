#pragma once

#include "scripting_base/debug/DebugInformation.h"

namespace quor
{

/** Base of every object that scripts call by name: the global API objects ("Engine",
    "Math", ...), interface components, broadcasters and the other script objects.

    It holds two fixed tables that a subclass fills in its constructor:
    - methods: for each argument count from 0 to 5 up to 64 (name, wrapper) slots, filled
      from slot 0 upwards in registration order, so registration order fixes the slots;
    - constants: a number of named values fixed at construction (at most 8 live inside the
      object, more go to one heap array made by the constructor).

    The interpreter resolves "object.method" once per call node with findFunction() and
    then calls by slot, so a call is a table index and an indirect call, never a name
    search. A wrapper may throw a juce::String; the calling node turns it into a located
    script error.

    Threads: the tables are written only in the constructor of the subclass; afterwards
    any thread that runs script code reads them without locking.
*/
class ApiClass : public juce::ReferenceCountedObject,
                 public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ApiClass>;

    using call0 = juce::var (*) (ApiClass*);
    using call1 = juce::var (*) (ApiClass*, juce::var);
    using call2 = juce::var (*) (ApiClass*, juce::var, juce::var);
    using call3 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var);
    using call4 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var, juce::var);
    using call5 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var);

    static constexpr int maxArguments = 5;
    static constexpr int numSlotsPerTable = 64;
    static constexpr int numInlineConstants = 8;

    struct Constant
    {
        juce::Identifier id;
        juce::var value;
    };

    explicit ApiClass (int numConstants);

    /** A constant that is an object or an array may be held in a cycle by the script (a
        panel's data object that refers to itself): the cycles only the constants hold are
        emptied first (ScriptValueGraph::releaseCycles), so dropping the constants frees
        them; what another holder keeps stays whole. */
    ~ApiClass() override;

    /** Each stores the wrapper in the first free slot of its table; a full table drops it. */
    void addFunction (const juce::Identifier& name, call0 f)  { addWrapper (functions0, 0, name, f); }
    void addFunction1 (const juce::Identifier& name, call1 f) { addWrapper (functions1, 1, name, f); }
    void addFunction2 (const juce::Identifier& name, call2 f) { addWrapper (functions2, 2, name, f); }
    void addFunction3 (const juce::Identifier& name, call3 f) { addWrapper (functions3, 3, name, f); }
    void addFunction4 (const juce::Identifier& name, call4 f) { addWrapper (functions4, 4, name, f); }
    void addFunction5 (const juce::Identifier& name, call5 f) { addWrapper (functions5, 5, name, f); }

    /** Fills the first free constant record; without a free record the constant is dropped. */
    void addConstant (const juce::String& name, const juce::var& value);

    /** Index of the constant, -1 when there is none. */
    int findConstant (const juce::Identifier& name) const;

    /** Empty for an index at or beyond the constant count. */
    juce::Identifier getConstantName (int index) const;
    int getNumConstants() const noexcept { return numConstants; }

    /** Slot and argument count of the method, searched slot-major: when one name has
        several argument counts, the lowest slot wins, then the lowest count. Both
        outputs are -1 when no table holds the name. */
    bool findFunction (const juce::Identifier& name, int& slot, int& numArguments) const;

    /** The name in a slot; empty for a free or invalid slot. */
    juce::Identifier getFunctionName (int numArguments, int slot) const;

    /** Calls the wrapper in the slot with copies of the first numArguments values; an
        invalid slot or count gives void and calls nothing. Pass only slots that
        findFunction gave: the slot's wrapper and the count are not checked further. */
    juce::var callFunction (int slot, const juce::var* arguments, int numArguments);

    /** Methods whose result depends only on their arguments (constant folding). */
    bool isConstantMethod (const juce::Identifier& name) const { return constantMethods.contains (name); }

    /** Remembers a script object whose function was handed to this object as callback. */
    void addCallbackReference (const juce::var& callback) { callbackReferences.add (callback); }
    int getNumCallbackReferences() const { return callbackReferences.size(); }

    // The debugger shows the constants as children and lists methods and constants.
    juce::var getConstantValue (int index) const override;
    int getNumChildElements() const override { return numConstants; }
    DebugInformationBase* getChildElement (int index) override;
    void getAllFunctionNames (juce::Array<juce::Identifier>& names) const override;
    void getAllConstants (juce::Array<juce::Identifier>& names) const override;
    juce::String getDebugValue() const override { return getObjectName().toString(); }

protected:
    juce::Array<juce::Identifier> constantMethods;

private:
    void releaseConstantCycles();

    template <typename Wrapper>
    void addWrapper (Wrapper (&table)[numSlotsPerTable], int numArguments, const juce::Identifier& name, Wrapper f)
    {
        for (int slot = 0; slot < numSlotsPerTable; ++slot)
        {
            if (table[slot] == nullptr)
            {
                table[slot] = f;
                functionNames[numArguments][slot] = name;
                return;
            }
        }
    }

    DebugObjectList callbackReferences;
    juce::Identifier functionNames[maxArguments + 1][numSlotsPerTable];
    call0 functions0[numSlotsPerTable] = {};
    call1 functions1[numSlotsPerTable] = {};
    call2 functions2[numSlotsPerTable] = {};
    call3 functions3[numSlotsPerTable] = {};
    call4 functions4[numSlotsPerTable] = {};
    call5 functions5[numSlotsPerTable] = {};

    Constant inlineConstants[numInlineConstants];
    const int numConstants;
    Constant* constants = nullptr;
    juce::Array<Constant> heapConstants;

    JUCE_DECLARE_NON_COPYABLE (ApiClass)
};

} // namespace quor
