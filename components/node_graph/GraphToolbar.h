#pragma once

#include "DspNetworkGraph.h"

#include "components/look_and_feel/PathFactory.h"
#include "components/widgets/WrapperWithMenuBarBase.h"

namespace nodeflow
{

/** The icons of the graph editor's toolbar ("Nodeflow Toolbar"), drawn from simple shapes. */
class DspNetworkPathFactory : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Nodeflow Toolbar"; }
    juce::Path createPath (const juce::String& id) override;
    juce::Array<Description> getDescriptionList() const override;

    /** The icon names in their list order ("export" stands twice). */
    static const juce::StringArray& getIconIds();
};

/** One toolbar button made from an id: an icon, a tooltip and up to three functions of the
    graph (the click's action, whether it is enabled, whether it is lit). A disabled button
    ignores clicks. It repaints on selection changes, and the bar's 100 ms poll repaints it
    when its enabled or lit state changed.

    Message thread only; the graph is held weakly and every function gets it. */
class DspNetworkGraph::ActionButton : public juce::Component,
                                      public quor::WrapperWithMenuBarBase::ButtonWithStateFunction,
                                      public juce::SettableTooltipClient,
                                      public DspNetwork::SelectionListener
{
public:
    using Function = std::function<bool (DspNetworkGraph&)>;

    ActionButton (DspNetworkGraph* graph, const juce::String& id);
    ~ActionButton() override;

    Function actionFunction, enabledFunction, stateFunction;
    juce::Colour onColour { 0xff90ffb1 }, offColour { 0xffaaaaaa };

    bool isActionEnabled() const;
    bool isOn() const;

    /** Runs the action when there is one and the button is enabled; whether it ran. */
    bool press();

    bool hasChanged() override;
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>&) override { repaint(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::WeakReference<DspNetworkGraph> graph;
    juce::WeakReference<DspNetwork> network;
    juce::Path icon;
    bool lastEnabled = false, lastOn = false, down = false;
};

/** The graph in a zoomable viewport under the 24-pixel toolbar: the button row, the
    bookmark box (bookmarks select their nodes and fold the rest) and the zoom operations the
    toolbar and the graph's keys share. */
class DspNetworkGraph::WrapperWithMenuBar : public quor::WrapperWithMenuBarBase
{
public:
    /** Takes over the graph (the viewport owns it) and builds the row. */
    explicit WrapperWithMenuBar (DspNetworkGraph* graph);
    ~WrapperWithMenuBar() override;

    /** Makes the button of the id (an unknown id gives a bare button) and appends it. */
    ActionButton* createActionButton (const juce::String& id);

    /** The ids of the default row in order ("" for spacers and the bookmark box). */
    juce::StringArray getRowIds() const;

    /** The button of the id in the row, or null. */
    ActionButton* findButton (const juce::String& id) const;

    DspNetworkGraph* getGraph() const;

    void addBarItems() override;
    bool isValid() const override { return network != nullptr; }
    int addBookmark() override;
    void recallBookmark (const juce::StringArray& ids) override;
    juce::ValueTree getBookmarkTree() override;
    void addButton (const juce::String& id) override { createActionButton (id); }

    /** Selects the listed nodes (keeping each other, a node under a selected one skipped)
        and folds the rest. */
    static void applyBookmark (DspNetworkGraph& g, const juce::StringArray& ids);

    //==============================================================================
    // Zoom of the viewport around a graph (0.25 .. the viewport's maximum)

    static bool zoomIn (DspNetworkGraph& g);
    static bool zoomOut (DspNetworkGraph& g);

    /** Unfolds every node, then fits the graph (after 400 ms). */
    static bool resetZoom (DspNetworkGraph& g);

    /** Fits the root box (or the whole canvas in the sub-root view), 20 px around it. */
    static bool zoomToFit (DspNetworkGraph& g);

    /** The scale that fits the area into the view: min (maximum, view / area), at least 0.25. */
    static float getFitScale (juce::Rectangle<int> area, juce::Rectangle<int> view, float maxZoom);

private:
    DspNetwork::Ptr network;
};

} // namespace nodeflow
