#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "components/look_and_feel/TableHeaderLookAndFeel.h"
#include "components/widgets/SliderWithShiftTextBox.h"
#include "tools/helpers/ValueToTextConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The base of the panels that list parameter connections as a table (the macro connections
    and the MIDI controller assignments): five columns (the derived panel's source, "Parameter",
    "Inverted", "Min", "Max"), cell edits turned into the virtual operations below over the
    derived panel's own data.

    Colours: "bgColour" is the table's background; "textColour" the text of cells, header,
    switches and slider values; "itemColour1" the header background, the switch when on and the
    sliders' bar. Selected rows are filled with white at alpha 0x33; cell texts are drawn in the
    text colour, 2 px in from the left.

    Inside a style-sheet root the sheets "table", "th", "tr", "td", "button" and ".range-slider"
    that apply to the panel take over: rows and cells are drawn by their sheets in their state
    (hover, active under a pressed mouse, focus when selected), the row height is the "td"
    height of the text "M", column widths follow the texts and boxes of "th", "td", "button" and
    ".range-slider", and the table sits inside the "table" sheet's margin and padding.

    A row without a live connection shows empty texts, ranges 0 to 1 and a switch that is off,
    and ignores edits. Message thread only.
*/
class TableFloatingTileBase : public juce::Component,
                              public FloatingTileContent,
                              public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        SourceColumn = 1,
        ParameterColumn,
        InvertedColumn,
        MinColumn,
        MaxColumn
    };

    static constexpr int headerHeight = 22;

    /** The "Min" and "Max" cells: a value slider over the connection's full range. */
    class ValueSliderColumn : public juce::Component,
                              public juce::Slider::Listener
    {
    public:
        class RangeSlider : public juce::Slider,
                            public SliderWithShiftTextBox
        {
        public:
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseDoubleClick (const juce::MouseEvent& e) override;
        };

        explicit ValueSliderColumn (TableFloatingTileBase& owner);
        ~ValueSliderColumn() override;

        void setRowAndColumn (int row, int columnId);
        void resized() override;
        void sliderValueChanged (juce::Slider*) override;

        RangeSlider slider;

    private:
        TableFloatingTileBase& table;
        QuPropertyPanelLookAndFeel laf;
        int row = -1;
        int columnId = MinColumn;
    };

    /** The "Inverted" cell: a switch that reads "Inverted" or "Normal". */
    class InvertedButton : public juce::Component,
                           public juce::Button::Listener
    {
    public:
        explicit InvertedButton (TableFloatingTileBase& owner);
        ~InvertedButton() override;

        void setRow (int newRow) noexcept { row = newRow; }
        void resized() override;
        void buttonClicked (juce::Button*) override;

        juce::TextButton button { "Inverted" };

    private:
        TableFloatingTileBase& table;
        QuPropertyPanelLookAndFeel laf;
        int row = -1;
    };

    explicit TableFloatingTileBase (FloatingTile* parent);
    ~TableFloatingTileBase() override;

    int fromDynamicObject (const juce::var& object) override;

    /** What the table shows of one row. Its defaults are what a row without a live
        connection shows: empty texts, ranges 0 to 1, a switch that is off. */
    struct RowData
    {
        /** The row is one of the panel's entries (Delete and slider edits act on it), even
            when what it connects is gone. */
        bool exists = false;
        juce::String sourceText, parameterText;
        juce::NormalisableRange<double> parameterRange { 0.0, 1.0 };
        juce::NormalisableRange<double> fullRange { 0.0, 1.0 };
        bool inverted = false;
        ValueToTextConverter converter;
    };

    //==============================================================================
    /** The row as the derived panel's data hold it now; a default RowData for a row it
        does not have. Every read of the table goes through it. */
    virtual RowData getRowData (int row) const = 0;

    /** The edits, over the derived panel's own data; each ignores a row it does not have. */
    virtual void removeEntry (int row) = 0;
    virtual bool setRange (int row, juce::NormalisableRange<double> range) = 0;
    virtual void setInverted (int row, bool shouldBeInverted) = 0;

    /** The title of the source column ("Source", "CC #"). */
    virtual juce::String getIndexName() const = 0;

    //==============================================================================
    bool hasEntry (int row) const { return getRowData (row).exists; }
    bool isInverted (int row) const { return getRowData (row).inverted; }
    juce::NormalisableRange<double> getParameterRange (int row) const { return getRowData (row).parameterRange; }
    juce::NormalisableRange<double> getFullRange (int row) const { return getRowData (row).fullRange; }
    ValueToTextConverter getValueToTextConverter (int row) const { return getRowData (row).converter; }

    /** The source or the parameter text of a row; empty for the other columns. */
    juce::String getCellText (int row, int columnId) const;

    //==============================================================================
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void deleteKeyPressed (int lastSelectedRow) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TableListBox& getTable() noexcept { return table; }
    const juce::Font& getTableFont() const noexcept { return font; }

    /** The sliders' and the switches' colours. */
    juce::Colour getTextColour() const noexcept { return textColour; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

protected:
    /** The derived constructor's last step: colours, table, header and the five columns. */
    void initTable();

    /** The row count getNumRows last returned (the derived panel stores it). */
    int numRows = 0;

private:
    /** The merged sheet of one element type (or class) as it applies to this panel, or null
        outside a root or when no rule names it. */
    simple_css::StyleSheet::Ptr sheetFor (simple_css::ElementType type);
    simple_css::StyleSheet::Ptr rangeSliderSheet();
    void setFixedColumnWidth (int columnId, int width);

    juce::Colour textColour { 0x80ffffff };
    juce::Colour highlightColour { 0x80ffffff };

    // Made on the first cell refresh inside a style-sheet root; declared before the table so
    // that it outlives the cells and the header that may use it.
    std::unique_ptr<simple_css::StyleSheetLookAndFeel> styleSheetLookAndFeel;
    juce::TableListBox table;
    juce::Font font;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;
};

} // namespace quor
