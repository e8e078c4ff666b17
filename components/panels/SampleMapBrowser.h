#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class Processor;
class ScriptComponent;

/** "SampleMapBrowser": a tree of entries browsed in side-by-side columns. Each column lists
    the children of one tree by their "Name"; selecting a row shows that row's children in
    the next column and hands the row's "ID" to the script component that hosts the panel,
    as its value, running its control callback.

    setColumns gives the panel its columns and the first column its tree (the layout names
    no source of its own). The layout keeps "SamplerId" (text) and "SampleList" (an array of
    texts), always written, restored as stored.

    Message thread only. The script processor is held weakly.
*/
class SampleMapBrowser : public juce::Component,
                         public PanelWithPropertyTable<FloatingTileContent>
{
public:
    enum SpecialPanelIds
    {
        SamplerId = FloatingTileContent::numPropertyIds,
        SampleList,
        numSpecialPanelIds
    };

    /** One column: a list of the children of its tree. */
    class Column : public juce::Component,
                   private juce::ListBoxModel
    {
    public:
        Column (SampleMapBrowser& owner, int index);

        void setTree (const juce::ValueTree& newTree);
        const juce::ValueTree& getTree() const noexcept { return tree; }
        juce::ListBox& getList() noexcept { return list; }

        int getNumRows() override { return tree.isValid() ? tree.getNumChildren() : 0; }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void resized() override { list.setBounds (getLocalBounds()); }

    private:
        SampleMapBrowser& browser;
        const int columnIndex;
        juce::ValueTree tree;
        juce::ListBox list;
    };

    explicit SampleMapBrowser (FloatingTile* parent);
    ~SampleMapBrowser() override;

    static juce::Identifier getPanelId() { return "SampleMapBrowser"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    /** Makes numColumns columns; the first shows the children of the root. */
    void setColumns (const juce::ValueTree& root, int numColumns);
    int getNumColumns() const noexcept { return columns.size(); }
    Column* getColumn (int index) const { return columns[index]; }

    /** What a selection does (see the class comment); a row past the last column still
        hands on its "ID". */
    void rowSelected (int columnIndex, int row);

    /** The script component the panel hands its selection to, or null. */
    ScriptComponent* findScriptComponent() const;

    juce::String getSamplerId() const { return samplerId; }
    juce::StringArray getSampleList() const { return sampleList; }

    void paint (juce::Graphics& g) override { g.fillAll (getColour (ColourHolder::bgColour)); }
    void resized() override;

private:
    juce::String samplerId;
    juce::StringArray sampleList;
    juce::OwnedArray<Column> columns;
};

} // namespace quor
