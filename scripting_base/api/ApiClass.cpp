/*
 * Fills, searches and calls through the tables by which a script reaches a native object.
 * Registration writes a name and a wrapper at the same slot; findFunction turns a name into a slot
 * and an argument count, and callFunction takes that pair back to pick the table and the entry.
 * Constants are reached through one pointer, whether they lie inside the object or on the heap.
 * Destruction depends on order: cycles are emptied while the constants still hold their values,
 * and only then are the values dropped one by one.
 */
#include "scripting_base/api/ApiClass.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/text/PooledIdentifierOfText.h"

namespace quor
{

ApiClass::ApiClass (int numConstants_) : numConstants (numConstants_)
{
    // Eight constants still fit inside the object; a ninth moves all of them to the heap array.
    if (numConstants <= numInlineConstants)
    {
        constants = inlineConstants;
        return;
    }

    // Sized once and not resized while the object lives: constants points straight into this
    // array, and a later insert could move the records and leave the pointer dangling.
    heapConstants.insertMultiple (0, Constant(), numConstants);
    constants = heapConstants.data();
}

ApiClass::~ApiClass()
{
    for (int slot = 0; slot < numSlotsPerTable; ++slot)
    {
        functions0[slot] = nullptr; functions1[slot] = nullptr; functions2[slot] = nullptr;
        functions3[slot] = nullptr; functions4[slot] = nullptr; functions5[slot] = nullptr;
    }

    releaseConstantCycles();

    // A nested constant (a panel's "data" holding a million-deep value) goes level by level.
    for (int i = 0; i < juce::jmax (0, numConstants); ++i)
    {
        ScriptValueGraph::release (constants[i].value);
        constants[i] = Constant();
    }

    heapConstants.clear();
}

void ApiClass::releaseConstantCycles()
{
    // Holds pointers to the values, not copies, so the list itself adds no reference to the
    // containers it describes.
    std::vector<const juce::var*> containers;

    for (int i = 0; i < juce::jmax (0, numConstants); ++i)
        if (constants[i].value.isObject() || constants[i].value.isArray())
            containers.push_back (&constants[i].value);

    // Most objects have numbers and texts as constants only: nothing to walk.
    if (! containers.empty())
        ScriptValueGraph::releaseCycles (containers);
}

void ApiClass::addConstant (const juce::String& name, const juce::var& value)
{
    // A null id marks a free record, so indices follow the order of the calls. A name added twice
    // takes two records, and findConstant then returns the first.
    for (int i = 0; i < numConstants; ++i)
    {
        if (constants[i].id.isNull())
        {
            constants[i].id = pooledIdentifier (name);
            constants[i].value = value;
            return;
        }
    }
}

int ApiClass::findConstant (const juce::Identifier& name) const
{
    for (int i = 0; i < numConstants; ++i)
        if (constants[i].id == name)
            return i;

    return -1;
}

juce::Identifier ApiClass::getConstantName (int index) const
{
    return juce::isPositiveAndBelow (index, numConstants) ? constants[index].id : juce::Identifier();
}

juce::var ApiClass::getConstantValue (int index) const
{
    return juce::isPositiveAndBelow (index, numConstants) ? constants[index].value : juce::var();
}

bool ApiClass::findFunction (const juce::Identifier& name, int& slot, int& numArguments) const
{
    slot = -1;
    numArguments = -1;

    // Free slots carry a null name. Without this test a null name would match the first free slot,
    // and the caller would get a slot with no wrapper in it.
    if (name.isNull())
        return false;

    // With "f" registered for two arguments in slot 3 and for four arguments in slot 1, the outer
    // loop meets slot 1 first and the result is slot 1, count 4.
    for (int s = 0; s < numSlotsPerTable; ++s)
    {
        for (int n = 0; n <= maxArguments; ++n)
        {
            if (functionNames[n][s] == name)
            {
                slot = s;
                numArguments = n;
                return true;
            }
        }
    }

    return false;
}

juce::Identifier ApiClass::getFunctionName (int numArguments, int slot) const
{
    if (! juce::isPositiveAndNotGreaterThan (numArguments, maxArguments) || ! juce::isPositiveAndBelow (slot, numSlotsPerTable))
        return {};

    return functionNames[numArguments][slot];
}

juce::var ApiClass::callFunction (int slot, const juce::var* a, int numArguments)
{
    if (! juce::isPositiveAndBelow (slot, numSlotsPerTable) || ! juce::isPositiveAndNotGreaterThan (numArguments, maxArguments))
        return {};

    // The count picks both the table and how many values are read, so the caller's array must hold
    // at least that many. Slot 2 with count 1 calls functions1[2] with a[0].
    switch (numArguments)
    {
        case 0: return functions0[slot] (this);
        case 1: return functions1[slot] (this, a[0]);
        case 2: return functions2[slot] (this, a[0], a[1]);
        case 3: return functions3[slot] (this, a[0], a[1], a[2]);
        case 4: return functions4[slot] (this, a[0], a[1], a[2], a[3]);
        case 5: return functions5[slot] (this, a[0], a[1], a[2], a[3], a[4]);
        default: return {};
    }
}

DebugInformationBase* ApiClass::getChildElement (int index)
{
    const auto name = "%PARENT%." + getConstantName (index).toString();

    auto* entry = new SettableDebugInfo();
    entry->name = name;
    entry->codeToInsert = name;
    entry->value = getConstantValue (index).toString();
    entry->watchable = false;
    entry->autocompleteable = false;
    return entry;
}

void ApiClass::getAllFunctionNames (juce::Array<juce::Identifier>& names) const
{
    names.ensureStorageAllocated (names.size() + numSlotsPerTable * (maxArguments + 1));

    for (int s = 0; s < numSlotsPerTable; ++s)
        for (int n = 0; n <= maxArguments; ++n)
            if (functionNames[n][s].isValid())
                names.add (functionNames[n][s]);

    // Sorts the whole array, so names the caller had already put into it move as well. A method
    // registered with two argument counts is listed twice.
    std::sort (names.begin(), names.end(),
               [] (const juce::Identifier& a, const juce::Identifier& b) { return a.toString() < b.toString(); });
}

void ApiClass::getAllConstants (juce::Array<juce::Identifier>& names) const
{
    for (int i = 0; i < numConstants; ++i)
        if (constants[i].id.isValid())
            names.add (constants[i].id);
}

} // namespace quor
