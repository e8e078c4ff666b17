#pragma once

#include "scripting/content/ComplexDataScriptComponent.h"

namespace quor
{

/** The script table ("ScriptTable", made by Content.addTable): a curve editor over a table
    (data type 0). Its properties after the base ids: 27 "tableIndex" (the slot of the
    holder) and 28 "customColours". Editing the curve never runs the control callback: the
    component's value stays the base's value; scripts learn of edits through the script
    table object.

    Threads: as ComplexDataScriptComponent.
*/
class ScriptTable : public NamedScriptComponent<ScriptTable, ComplexDataScriptComponent>
{
public:
    enum Properties
    {
        tableIndex = numBaseProperties, customColours, numTableProperties
    };

    ScriptTable (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);
    ~ScriptTable() override;

    static constexpr const char* typeName = "ScriptTable";

    int getSlotPropertyIndex() const override { return tableIndex; }
    void hideUnusedProperties() override;

    /** The bound table reset to its default curve; the value is left alone. */
    void restoreDefaultValue() override;

    /** The bound lookup table's curve at x (0 ... 1), shown as the display position
        (posted, so it is safe on the audio thread); 0 without a bound lookup table. */
    double getTableValue (double x);

    /** Stores the module id and the index in the tree only: the binding follows when these
        properties are next applied (a recompile). */
    void connectToOtherTable (const juce::String& moduleId, int index);

    void setSnapValues (const juce::var& values);
    void setTablePopupFunction (const juce::var& f);
    juce::var getSnapValues() const { return snapValues; }
    juce::var getTablePopupFunction() const { return tablePopupFunction; }

private:
    juce::var snapValues, tablePopupFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptTable)
};

} // namespace quor
