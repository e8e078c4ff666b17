#pragma once

#include "scripting/content/ScriptComponent.h"
#include "scripting/table/ScriptTableListModel.h"
#include "tools/events/LambdaBroadcaster.h"

namespace quor
{

/** The script viewport ("ScriptedViewport", made by Content.addViewport): one component for
    three displays, chosen when its widget is built: a scrolling area over an empty canvas, a
    list of the lines of "items" ("useList"), or a table after setTableMode. It keeps what the
    script sets (properties, table model, scroll position) so the widget can be rebuilt.

    Properties after the base ids: "scrollBarThickness", "autoHide", "useList",
    "viewPositionX", "viewPositionY" (0 ... 1 over the scrollable range), "items", "fontName",
    "fontSize", "fontStyle", "alignment".

    Value: in list mode the clicked row; in a multi-column table [column position, row];
    otherwise what the script stores. An array of two on a table viewport becomes an
    UndoableTableSelection (through the control undo manager when "useUndoManager" is set).

    Threads: script methods and properties on the script thread; the value setter also on the
    message thread (the display). positionBroadcaster delivers on the message thread.
*/
class ScriptedViewport : public NamedScriptComponent<ScriptedViewport>
{
public:
    enum Properties
    {
        scrollBarThickness = numBaseProperties, autoHide, useList, viewPositionX, viewPositionY, items,
        fontName, fontSize, fontStyle, alignment, numViewportProperties
    };

    ScriptedViewport (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                      const juce::Identifier& name, int x, int y);
    ~ScriptedViewport() override;

    static constexpr const char* typeName = "ScriptedViewport";

    void hideUnusedProperties() override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    void setValue (const juce::var& newValue) override;
    void restoreDefaultValue() override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyDefaults() const override;

    /** The table model, null before setTableMode. */
    ScriptTableListModel::Ptr getTableModel() const { return tableModel; }

    /** The lines of "items", empty lines included. */
    juce::StringArray getItemList() const { return itemList; }

    /** The non-empty lines: the value names of the viewport as a host parameter. */
    juce::StringArray getHostValueNames() const;

    /** The justification named by "alignment". */
    juce::Justification getJustification() const;

    /** Scroll requests (x, y, normalised) from the script to the widget. */
    LambdaBroadcaster<double, double> positionBroadcaster;

    // The script methods; each reports its first failed condition and then does nothing.
    void setTableMode (const juce::var& metadata);
    void setTableColumns (const juce::var& columns);
    void setTableRowData (const juce::var& rows);
    void setTableCallback (const juce::var& function);
    int getOriginalRowIndex (int row);
    void setTableSortFunction (const juce::var& function);
    void setEventTypesForValueCallback (const juce::var& typeNames);

    static constexpr const char* onInitOnlyError = "Table Metadata must be set in the onInit callback";
    static constexpr const char* noTableError = "You need to call setTableMode first";
    static constexpr const char* callbackOnInitOnlyError = "Table callback must be set in the onInit callback";

private:
    bool isInOnInit() const;

    juce::StringArray itemList;
    ScriptTableListModel::Ptr tableModel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedViewport)
};

} // namespace quor
