#pragma once

#include "components/look_and_feel/PresetBrowserLookAndFeelMethods.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/ResizableEdgeLookAndFeelMethods.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"
#include "tools/valuetree/ValueTreeListeners.h"

namespace quor::ScriptingObjects
{

/** The look-and-feel of one script widget whose local script look-and-feel object has
    style-sheet code: JUCE's widgets are drawn by the style-sheet look-and-feel it derives
    from, and this class adds slider packs, table editors, waveform thumbnails, the preset
    browser and the value popup's label. It registers the object's parsed sheets for its
    widget alone (the content's collection styles each widget only with its own sheets),
    gives the widget its id and class selectors, and keeps the widget's sheet variables up to
    date from three property trees: the object's "additionalProperties", the component's
    "ComponentStyleSheetProperties" ("class" restyles, anything else is a variable) and the
    component's four colours (as "#AARRGGBB" variables).

    Threads: made, used and destroyed on the message thread. The three listeners deliver
    asynchronously on the message thread, so a script that sets a property on its own thread
    is seen at the next delivery; the callbacks check that the widget still lives under a
    style-sheet root and do nothing otherwise. The script object is held weakly (a
    SafeReference: the script's thread may destroy it at any time): once it is gone, drawing
    keeps the sheets registered for the widget. */
class ScriptedLookAndFeel::CSSLaf : public simple_css::StyleSheetLookAndFeel,
                                    public SliderPack::LookAndFeelMethods,
                                    public TableEditor::LookAndFeelMethods,
                                    public QuorAudioThumbnail::LookAndFeelMethods,
                                    public PresetBrowserLookAndFeelMethods,
                                    public ResizableEdgeLookAndFeelMethods,
                                    public ScriptedLookAndFeel::LafBase
{
public:
    /** The component's, its style sheet's and the object's trees are watched through their
        relays (the script thread writes them while the interface opens and closes). */
    CSSLaf (ScriptedLookAndFeel* object, simple_css::CSSRootComponent& contentRoot, juce::Component& widget,
            const juce::ValueTree& componentProperties, valuetree::PropertyChangeRelay::Ptr componentRelay,
            const juce::ValueTree& styleSheetProperties, valuetree::PropertyChangeRelay::Ptr styleSheetRelay);
    ~CSSLaf() override;

    ObjectUse getLookAndFeelObject() override { return object.use(); }

    // Preset browser
    void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser) override;
    void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                            juce::Rectangle<int> listArea, const juce::String& emptyText) override;
    juce::Font getTagFont (juce::Component& tag) override;
    void drawPresetBrowserTag (juce::Graphics& g, juce::Component* tag, bool hover, bool blinking, bool active, bool selected,
                               const juce::String& name, juce::Rectangle<int> area) override;
    void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                  juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text) override;
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex,
                                    const juce::String& itemName, juce::Rectangle<int> position, bool rowIsSelected,
                                    bool deleteMode, bool hover) override;
    void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& editor, juce::Rectangle<int> area) override;

    // Table editor
    void drawTableBackground (juce::Graphics&, TableEditor&, juce::Rectangle<float>, double) override {}
    void drawTablePath (juce::Graphics& g, TableEditor& te, const juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness, double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> area) override;

    // Waveform thumbnail (styled by the nearest MultiChannelAudioBufferDisplay above it)
    void drawThumbnailBackground (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area) override;
    void drawThumbnailRange (juce::Graphics&, QuorAudioThumbnail&, juce::Rectangle<float>, int, juce::Colour, bool) override {}
    void drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int xPosition) override;

    /** A styled knob or linear slider takes its whole area: its sheet draws the value text
        itself, and a text box laid on top would hide the box and take the knob's mouse
        events (press, drag and the hover that shows its ":hover" rule). Bars keep their text
        box, which passes the mouse on to them and is their typed input. Unstyled: base. */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& s) override;

    // Slider pack
    void drawSliderPackBackground (juce::Graphics& g, SliderPack& s) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex, juce::Rectangle<int> area, float intensity) override;
    void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> line) override;
    void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& text) override;

    // Resizable edges (the waveform's range handles)

    /** With a ".waveformedge" sheet: the box over the edge, its state forced and reported:
        first-child (1) for a left edge, last-child (2) for any other, hover (8) while the
        mouse is over it or drags it, active (16) while it drags. Without that sheet false, so
        the edge keeps its own look (never a filled placeholder). */
    bool drawResizableEdge (juce::Graphics& g, juce::ResizableEdgeComponent& edge, juce::ResizableEdgeComponent::Edge kind,
                            bool isMouseOver, bool isDragging) override;

    /** The "label" sheet of sheetOwner drawn in c: box and text centred. Sized to the text it
        takes the text box of the sheet; else the whole of c (state 0 reported). False without
        a "label" sheet. The value popup draws through this. */
    bool drawLabel (juce::Graphics& g, juce::Component& c, juce::Component& sheetOwner, const juce::String& text, bool sizeToText);
    using simple_css::StyleSheetLookAndFeel::drawLabel; // the label drawing of the base stays in view

    /** {0, 0, w, h} of the "label" text box for the text, empty without a "label" sheet. */
    juce::Rectangle<int> getLabelSize (juce::Component& sheetOwner, const juce::String& text);

    /** The ".playhead" sheet drawn in the area with its "playhead" variable at the position
        (four decimals); false without that sheet. */
    bool drawPlayhead (juce::Graphics& g, juce::Component& c, double position, juce::Rectangle<float> area);

    /** The text box of a sheet: the size the text needs, placed in the area less the sheet's
        margin by its text alignment (default horizontally centred). */
    static juce::Rectangle<float> getTextBox (simple_css::StyleSheet::Ptr sheet, juce::Rectangle<float> area, const juce::String& text);

    /** A path as the Base64 text of its stream form (the "tablePath", "waveformPath" and
        "linePath" variables). */
    static juce::String pathToText (const juce::Path& p);

    /** Sets a variable on the widget's sheet (the colour listener's and the variable listeners'
        work), for tests and the listeners alike; false when the widget has no sheet now. */
    bool setVariable (const juce::Identifier& id, const juce::var& value);

    /** The class of the widget as written by the last "class" change. */
    juce::StringArray getClassWords() const;

private:
    simple_css::CSSRootComponent* findRootFor (juce::Component* c) const;
    simple_css::StyleSheet::Ptr sheetFor (juce::Component& c);
    simple_css::StyleSheet::Ptr sheetFor (juce::Component& c, const juce::String& selectorText);
    void drawBox (juce::Graphics& g, juce::Component& c, simple_css::StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                  int state, bool force, int elementIndex = -1);
    void prepareSliderPack (SliderPack& pack, simple_css::StyleSheet::Ptr packSheet);
    void onStyleSheetProperty (const juce::Identifier& id, const juce::var& value);
    void onColour (const juce::Identifier& id, const juce::var& value);
    void copyVariablesToChildren();

    SafeReference object; // the script's thread may destroy the object meanwhile
    juce::Component::SafePointer<juce::Component> widget;
    juce::ValueTree componentProperties, styleSheetProperties;
    valuetree::PropertyListener colourListener, variableListener, styleSheetPropertyListener;

    JUCE_DECLARE_NON_COPYABLE (CSSLaf)
};

} // namespace quor::ScriptingObjects
