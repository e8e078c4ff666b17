#pragma once

#include "components/look_and_feel/CustomKeyboardLookAndFeel.h"
#include "components/look_and_feel/DisplayDrawingMethods.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/midi/MidiFileDragAndDropper.h"
#include "core/main_controller/ControlledObject.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "components/panels/MatrixPeakMeter.h"
#include "scripting/table/ScriptTableListModel.h"
#include "tools/complex_data/AhdsrGraph.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/RingBufferComponentBase.h"
#include "tools/complex_data/TableEditor.h"

namespace quor::ScriptingObjects
{

/** The look-and-feel that lets an interface script draw widgets: each overridden operation
    asks the script look-and-feel object for a function registered under its draw-function
    name, fills a property object with the widget's state and has the function draw through
    a Graphics object; without a function (or when the call draws nothing) the operation of
    GlobalQuorLookAndFeel runs with the original arguments.

    Forwarded here: "drawRotarySlider", "drawLinearSlider", "drawToggleButton", "drawComboBox", the rows and
    cells of script tables ("drawTableRowBackground", "drawTableCell"), the MIDI file drop
    target ("drawMidiDropper"), the audio thumbnail ("drawThumbnailBackground",
    "drawThumbnailPath", "drawThumbnailText", "drawThumbnailRange", "drawThumbnailRuler" and
    the options query "getThumbnailRenderOptions"), the table editor ("drawTableBackground",
    "drawTablePath", "drawTablePoint", "drawTableRuler"), the envelope graph ("drawAhdsrBackground",
    "drawAhdsrPath", "drawAhdsrBall"), the ring-buffer analysers ("drawAnalyserBackground",
    "drawAnalyserPath", "drawAnalyserGrid"), the filter graph ("drawFilterBackground",
    "drawFilterPath", "drawFilterGridLines"), the routing matrix's peak meter
    ("drawMatrixPeakMeter"), the curve EQ's drag handles ("drawFilterDragHandle"), the
    wavetable waterfall ("drawWavetableBackground", "drawWavetablePath"), the on-screen keyboard
    ("drawKeyboardBackground", "drawWhiteNote", "drawBlackNote"), and the six font queries (the script object's global font;
    the base look's font without an object).

    Laf draws through the main controller's current global script look-and-feel object,
    looked up again at every call (none installed: the base look everywhere). The main
    controller's global look-and-feel is a Laf (GlobalQuorLookAndFeel::getGlobalFor makes
    one), so installing a global script object needs no swap of the look-and-feel that
    widgets already hold.

    Message thread only.
*/
class ScriptedLookAndFeel::Laf : public GlobalQuorLookAndFeel,
                                 public ControlledObject,
                                 public ScriptTableListModel::LookAndFeelMethods,
                                 public MidiFileDragAndDropper::LookAndFeelMethods,
                                 public QuorAudioThumbnail::LookAndFeelMethods,
                                 public TableEditor::LookAndFeelMethods,
                                 public AhdsrGraph::LookAndFeelMethods,
                                 public RingBufferComponentBase::LookAndFeelMethods,
                                 public FilterGraph::LookAndFeelMethods,
                                 public MatrixPeakMeter::LookAndFeelMethods,
                                 public FilterDragHandleLookAndFeelMethods,
                                 public WavetableWaterfallLookAndFeelMethods,
                                 public CustomKeyboardLookAndFeelBase,
                                 public ScriptedLookAndFeel::LafBase
{
public:
    explicit Laf (MainController* mc);
    ~Laf() override;

    /** The controller's global object now, held by a counted reference for the call. */
    ObjectUse getLookAndFeelObject() override;

    /** True when the script object has a callable function under the name. */
    bool functionDefined (const juce::Identifier& functionName);

    /** Sets "id" to the component's ID; false (and nothing set) when it has none. */
    static bool writeId (juce::var& propertyObject, juce::Component* c);

    /** Sets the property to the component's own colour of the id as its unsigned 32-bit
        ARGB value, or 0 when the component does not specify that colour itself. */
    static void setColourOrBlack (juce::var& propertyObject, const juce::Identifier& name, juce::Component& c, int colourId);

    /** "bgColour", "itemColour1", "itemColour2", "textColour" from the framework ids. */
    static void writeStandardColours (juce::var& propertyObject, juce::Component& c);

    /** The panel type of the nearest floating tile around the component, empty outside one. */
    static juce::String getParentTileType (juce::Component* c);

    /** Sets "processorId" to the id of the processor connected to the nearest
        processor-connected panel above the component (its parent first); sets nothing when
        there is no such panel or it has no processor. */
    static bool writeProcessorId (juce::var& propertyObject, juce::Component* c);

    /** Sets "parentType" when the component sits in a floating tile. */
    static bool addParentFloatingTile (juce::Component& c, juce::var& propertyObject);

    /** The script object's global font; without an object, fallback. */
    juce::Font getGlobalFont (const juce::Font& fallback);

    /** The 0..1 proportion of value in [start, end] raised to the skew (the plain mapping,
        without the range's own conversion); 0 for an empty range or a non-finite result. */
    static double normalise (double value, double start, double end, double skew);

    // juce::Button::LookAndFeelMethods
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // juce::ComboBox::LookAndFeelMethods: "id", "area", "text", "active", "enabled", "hover",
    // the standard colours, "parentType". While "drawComboBox" is registered the function
    // draws the box's text too: the label is hidden whenever JUCE positions it or asks for
    // the nothing-selected text.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    /** The text a script's "drawComboBox" shows: the label's text; when that is empty, the
        nothing-selected text of a box with items, else its no-choices text. */
    static juce::String getComboBoxDisplayText (const juce::ComboBox&);

    // ScriptTableListModel::LookAndFeelMethods
    void drawTableRowBackground (juce::Graphics&, const ScriptTableListModel::LookAndFeelData&, int rowNumber, int width,
                                 int height, bool rowIsSelected, bool rowIsHovered) override;
    void drawTableCell (juce::Graphics&, const ScriptTableListModel::LookAndFeelData&, const juce::String& text, int rowNumber,
                        int columnIndex, int width, int height, bool rowIsSelected, bool cellIsClicked,
                        bool cellIsHovered) override;

    // MidiFileDragAndDropper::LookAndFeelMethods: "id", "area", "hover", "active",
    // "externalDrag", "bgColour", "itemColour", "textColour", "text", in that order.
    void drawMidiDropper (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text, MidiFileDragAndDropper&) override;

    // QuorAudioThumbnail::LookAndFeelMethods: "id" (not for the options), then per operation
    // its own properties, then "bgColour", "itemColour", "textColour" of the thumbnail's
    // colour ids 0, 2 and 1 (none for the text).
    void drawThumbnailBackground (juce::Graphics&, QuorAudioThumbnail&, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics&, QuorAudioThumbnail&, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics&, juce::Component&, const juce::String& text, juce::Rectangle<int> area) override;
    void drawThumbnailRange (juce::Graphics&, QuorAudioThumbnail&, juce::Rectangle<float> area, int areaIndex, juce::Colour c,
                             bool areaIsEnabled) override;
    void drawThumbnailRuler (juce::Graphics&, QuorAudioThumbnail&, int xPosition) override;

    /** The script's answer to the nine option properties: a missing property or an answer
        that is no object keeps the current value; the two float fields become 0 when they
        are zero, subnormal, infinite or not a number. */
    QuorAudioThumbnail::RenderOptions getThumbnailRenderOptions (QuorAudioThumbnail&, const QuorAudioThumbnail::RenderOptions& current) override;

    // TableEditor::LookAndFeelMethods: "bgColour", "itemColour", "itemColour2", "textColour"
    // of the editor's ids 1024, 1026, 1025, 1027, then "parentType". Without a function (or
    // when it drew nothing) the background is the editor's own default.
    void drawTableBackground (juce::Graphics&, TableEditor&, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics&, TableEditor&, const juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics&, TableEditor&, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged) override;
    void drawTableRuler (juce::Graphics&, TableEditor&, juce::Rectangle<float> area, float lineThickness, double rulerPosition) override;
    // AhdsrGraph::LookAndFeelMethods: colours "bgColour", "itemColour", "itemColour2",
    // "itemColour3" of the graph's ids 0..3, then "parentType"; "currentState" is the play
    // position truncated (the section, -1 for none).
    void drawAhdsrBackground (juce::Graphics&, AhdsrGraph&) override;
    void drawAhdsrPath (juce::Graphics&, AhdsrGraph&, const juce::Path& p, bool isActive) override;
    void drawAhdsrBall (juce::Graphics&, AhdsrGraph&, juce::Point<float> ballPosition) override;

    // RingBufferComponentBase::LookAndFeelMethods: "bgColour", "itemColour1", "itemColour2"
    // of the display's colours 12, 13, 14; no "parentType". The goniometer's dots are never
    // forwarded (the interface draws them).
    void drawAnalyserBackground (juce::Graphics&, RingBufferComponentBase&, juce::Rectangle<float> area) override;
    void drawAnalyserPath (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override;
    void drawAnalyserGrid (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override;

    // FilterGraph::LookAndFeelMethods: "bgColour", "itemColour1".."itemColour3", "textColour"
    // of the graph's ids 1024..1028; no "parentType".
    void drawFilterBackground (juce::Graphics&, FilterGraph&) override;
    void drawFilterPath (juce::Graphics&, FilterGraph&, const juce::Path& p) override;
    void drawFilterGridLines (juce::Graphics&, FilterGraph&, const juce::Path& grid) override;

    // MatrixPeakMeter::LookAndFeelMethods: "peaks" one number per channel, "maxPeaks" the
    // same or empty without markers, "processorId" of the panel around the meter, then
    // "bgColour" (0), "itemColour" (2), "itemColour2" (1), "textColour" (3).
    void drawMatrixPeakMeter (juce::Graphics&, const float* peakValues, const float* maxPeaks, int numChannels, bool isVertical,
                              float segmentSize, float paddingSize, juce::Component* meter) override;

    // FilterDragHandleLookAndFeelMethods: "index", "handle", the band's state ("selected",
    // "enabled", "drag", "hover", "frequency", "Q", "gain", "type"), then the filter colours
    // 1024..1028 of the overlay.
    void drawFilterDragHandle (juce::Graphics&, juce::Component& overlay, int index, juce::Rectangle<float> handleArea,
                               const FilterDragHandleState& state) override;

    // WavetableWaterfallLookAndFeelMethods: "processorId" of the panel around the waterfall,
    // "parentType", then "bgColour", "itemColour", "itemColour2", "textColour" of the
    // waterfall's background, path, border and highlight colours.
    void drawWavetableBackground (juce::Graphics&, juce::Component& display, bool isEmpty) override;
    void drawWavetablePath (juce::Graphics&, juce::Component& display, const juce::Path& p, int tableIndex, bool isStereo,
                            int currentTableIndex, int numTables) override;

    // CustomKeyboardLookAndFeelBase: "area" and, for the keys, "noteNumber", "hover", "down"
    // and "keyColour" (the state's colour of the note as an unsigned ARGB number).
    void drawKeyboardBackground (juce::Graphics&, juce::Component* keyboard, int width, int height) override;
    /** False while the script draws keys: its drawing may reach beyond a key's area. */
    bool keepsKeysInsideTheirArea() override;
    void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics&, int x,
                        int y, int w, int h, bool isDown, bool isOver, const juce::Colour& lineColour,
                        const juce::Colour& textColour) override;
    void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics&, int x,
                        int y, int w, int h, bool isDown, bool isOver, const juce::Colour& noteFillColour) override;

    // Fonts
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    bool drawThroughScript (juce::Graphics& g, const juce::Identifier& name, juce::var& propertyObject, juce::Component* c);

    /** Draws through the script's function `name` when the script defines one: `fill` writes the
        property object the function gets. True when the script drew (the caller then skips its
        own drawing). */
    template <typename Fill>
    bool drawWithScript (juce::Graphics& g, const juce::Identifier& name, juce::Component* c, Fill&& fill)
    {
        if (! functionDefined (name))
            return false;

        juce::var obj (new juce::DynamicObject());
        fill (obj);
        return drawThroughScript (g, name, obj, c);
    }

    /** drawWithScript for a component's own drawing: the property object holds the component's
        id first, then what `fill` writes, then what `finish` writes (the colours and fields
        that every drawing of the component's family ends with). */
    template <typename Fill, typename Finish>
    bool drawComponentWithScript (juce::Graphics& g, const juce::Identifier& name, juce::Component& c, Fill&& fill, Finish&& finish)
    {
        return drawWithScript (g, name, &c, [&] (juce::var& obj)
        {
            writeId (obj, &c);
            fill (obj);
            finish (obj, c);
        });
    }

    /** drawComponentWithScript for an analyser's drawing: `fill` gets the object and the
        analyser's component; the analyser colours end the object. False (the base drawing)
        when the analyser is no component. */
    template <typename Fill>
    bool drawAnalyserWithScript (juce::Graphics& g, const juce::Identifier& name, RingBufferComponentBase& ac, Fill&& fill);

    /** A new script Path object holding a copy of the path (void without a script object). */
    juce::var makePathObject (const juce::Path& path);
    /** The property object of one key; void when no function is registered under the name. */
    juce::var createKeyObject (const juce::Identifier& name, CustomKeyboardState* state, int midiNoteNumber, int x, int y,
                               int w, int h, bool isDown, bool isOver);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Laf)
};

/** A Laf for the components a script attached one script look-and-feel object to
    (setLocalLookAndFeel): draws through that object, held weakly; once the object is gone,
    the base look everywhere. The script's thread may destroy the object while a widget
    draws: each draw holds it through a SafeReference, so it stays whole until the draw ends. */
class ScriptedLookAndFeel::LocalLaf : public ScriptedLookAndFeel::Laf
{
public:
    explicit LocalLaf (ScriptedLookAndFeel* object);
    ~LocalLaf() override;

    ObjectUse getLookAndFeelObject() override { return object.use(); }

private:
    SafeReference object;
};

} // namespace quor::ScriptingObjects
