/*
 * Paints sliders, buttons, tables, keyboards, graphs and thumbnails through functions that a
 * script defines, and falls back to the built-in drawing when the script does not draw. A drawing
 * method packs its state into a dynamic object, hands it over under a fixed function name, and
 * returns early if the call reports success; otherwise it passes its unchanged arguments to the
 * base implementation. The script's object is looked up again for each use and held by a counted
 * reference while it is used, so nothing is cached between paints. The property names are the
 * contract with the scripts: renaming or dropping one changes what a script function receives.
 * Font and label methods follow the same object but run no drawing function.
 */
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "core/processors/Processor.h"
#include "core/main_controller/CustomKeyboardState.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/graphics/PathObject.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
    // The pointer is borrowed from the var and is null when the var holds no dynamic object, so
    // callers test it and must not keep it beyond the var's life.
    juce::DynamicObject* objectOf (juce::var& v) { return v.getDynamicObject(); }

    // Does nothing when the var is not an object. An existing property of the same name is
    // overwritten, which lets a later step replace a value that an earlier one wrote.
    void set (juce::var& v, const char* name, const juce::var& value)
    {
        if (auto* o = objectOf (v))
            o->setProperty (juce::Identifier (name), value);
    }

    // Uses local bounds, so the rectangle starts at 0, 0 whatever the component's position in its
    // parent. A 120 by 40 component at x = 300 gives 0, 0, 120, 40, which matches the coordinates
    // its paint call uses.
    juce::var componentArea (const juce::Component& c)
    {
        return rectangleToVar (c.getLocalBounds().toFloat());
    }

    /** A mouse button held down over the component itself (not a child). */
    bool isClicked (juce::Component& c)
    {
        // With several pointers, such as touches, one qualifying source is enough. The position
        // and the button must belong to the same source: a button held by one pointer does not
        // count for another that merely hovers.
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.getComponentUnderMouse() == &c && source.getCurrentModifiers().isAnyMouseButtonDown())
                return true;

        return false;
    }

    /** The fields every slider drawing object starts with after its id. */
    void writeSliderBasics (juce::var& obj, juce::Slider& s, const juce::String& valueText)
    {
        // The text property is the component's name; the formatted value travels separately as
        // valueAsText. The caller formats it once and passes it in, because it writes the same
        // string under a second key as well.
        set (obj, "enabled", s.isEnabled());
        set (obj, "text", s.getName());
        set (obj, "area", componentArea (s));
        set (obj, "valueAsText", valueText);
    }

    /** What every slider drawing object ends with: the mouse state, the standard colours and
        the parent tile. */
    void finishSliderObject (juce::var& obj, juce::Component& c)
    {
        set (obj, "clicked", isClicked (c));
        // Passing false leaves child components out, in line with the clicked test above. A slider
        // whose child is under the mouse is therefore not reported as hovered.
        set (obj, "hover", c.isMouseOver (false));
        ScriptedLookAndFeel::Laf::writeStandardColours (obj, c);
        ScriptedLookAndFeel::Laf::addParentFloatingTile (c, obj);
    }
}

//==============================================================================
ScriptedLookAndFeel::Laf::Laf (MainController* mc) : ControlledObject (mc) {}

ScriptedLookAndFeel::Laf::~Laf()
{
    // Clearing the master makes every outstanding weak reference to this object read as null from
    // here on, before the base classes are torn down. Without it a holder could still reach a
    // half-destroyed look and feel.
    masterReference.clear();
}

ScriptedLookAndFeel::ObjectUse ScriptedLookAndFeel::Laf::getLookAndFeelObject()
{
    // The controller drops its reference when the script installs another object: the use's
    // own reference keeps this one until the call ends.
    return ObjectUse (ScriptedLookAndFeel::getGlobalObject (getMainController()));
}

// Answers for this moment only, since the reference is released on return. Callers that draw
// afterwards look the object up again and must still handle a failed call, because the script may
// have installed another object in between.
bool ScriptedLookAndFeel::Laf::functionDefined (const juce::Identifier& functionName)
{
    const auto object = getLookAndFeelObject();
    return object != nullptr && object->isFunctionDefined (functionName);
}

// Leaves the id property out altogether, rather than writing an empty string, when there is no
// component or its ID is empty. The result says whether it was written; the callers here ignore
// it.
bool ScriptedLookAndFeel::Laf::writeId (juce::var& propertyObject, juce::Component* c)
{
    if (c == nullptr || c->getComponentID().isEmpty())
        return false;

    set (propertyObject, "id", c->getComponentID());
    return true;
}

// Only a colour set explicitly on this component counts; one that a parent or the look and feel
// would supply is treated as missing and gives 0, which is fully transparent black.
void ScriptedLookAndFeel::Laf::setColourOrBlack (juce::var& propertyObject, const juce::Identifier& name, juce::Component& c,
                                                  int colourId)
{
    // The 64-bit type keeps the ARGB value positive. Opaque black, 0xFF000000, arrives as
    // 4278190080; in a signed 32-bit integer it would be -16777216.
    const auto value = c.isColourSpecified (colourId) ? (juce::int64) c.findColour (colourId).getARGB() : (juce::int64) 0;

    if (auto* o = objectOf (propertyObject))
        o->setProperty (name, value);
}

// The key bgColour is filled from itemColour3Id here, not from bgColourId. The MIDI dropper maps
// the same key to bgColourId, so the two mappings cannot be merged without changing the colours
// that scripts receive.
void ScriptedLookAndFeel::Laf::writeStandardColours (juce::var& propertyObject, juce::Component& c)
{
    setColourOrBlack (propertyObject, "bgColour", c, itemColour3Id);
    setColourOrBlack (propertyObject, "itemColour1", c, itemColour1Id);
    setColourOrBlack (propertyObject, "itemColour2", c, itemColour2Id);
    setColourOrBlack (propertyObject, "textColour", c, textColourId);
}

// Gives an empty string in three cases: no component, no enclosing tile, or a tile without a
// current panel. addParentFloatingTile relies on this to decide whether to write anything.
juce::String ScriptedLookAndFeel::Laf::getParentTileType (juce::Component* c)
{
    if (c == nullptr)
        return {};

    // The component itself is tested first because findParentComponentOfClass starts at the
    // parent. A tile passed in directly therefore reports its own panel and not that of a tile
    // around it.
    auto* tile = dynamic_cast<FloatingTile*> (c) != nullptr ? dynamic_cast<FloatingTile*> (c) : c->findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return {};

    auto* panel = tile->getCurrentFloatingPanel();
    return panel != nullptr ? panel->getPanelTypeId().toString() : juce::String();
}

// Searches upwards from the parent, so the component itself is not considered as the panel. When
// nothing is found the property stays absent, and a script can tell that from a real processor ID.
bool ScriptedLookAndFeel::Laf::writeProcessorId (juce::var& propertyObject, juce::Component* c)
{
    auto* panel = c != nullptr ? c->findParentComponentOfClass<PanelWithProcessorConnection>() : nullptr;

    // Only the nearest panel counts: one without a processor ends the walk with nothing.
    if (panel == nullptr || panel->getConnectedProcessor() == nullptr)
        return false;

    set (propertyObject, "processorId", panel->getConnectedProcessor()->getId());
    return true;
}

// Writes no parentType at all when the type is empty, so a component outside a tile yields an
// object without that key.
bool ScriptedLookAndFeel::Laf::addParentFloatingTile (juce::Component& c, juce::var& propertyObject)
{
    const auto type = getParentTileType (&c);

    if (type.isEmpty())
        return false;

    set (propertyObject, "parentType", type);
    return true;
}

// The fallback is used only when no script object is installed. It is an ordinary argument, so the
// callers have already computed the built-in font by the time this decides.
juce::Font ScriptedLookAndFeel::Laf::getGlobalFont (const juce::Font& fallback)
{
    const auto object = getLookAndFeelObject();
    return object != nullptr ? object->getGlobalFont() : fallback;
}

// Maps a value to 0..1 along its range, then applies the skew as an exponent. For a range of 0 to
// 100 and a value of 25, a skew of 1 gives 0.25 and a skew of 0.5 gives 0.5. A reversed range
// works too: from 10 down to 0, the value 7.5 gives -2.5 / -10 = 0.25.
double ScriptedLookAndFeel::Laf::normalise (double value, double start, double end, double skew)
{
    const auto length = end - start;

    // An empty range would divide by zero, and an infinite or not-a-number bound has no usable
    // length; both give 0 before any division.
    if (! (std::isfinite (length) && length != 0.0))
        return 0.0;

    // Limiting comes before the power, because a negative base with a fractional exponent would
    // give not-a-number. A value below the start thus counts as 0 and one above the end as 1.
    auto proportion = juce::jlimit (0.0, 1.0, (value - start) / length);

    if (skew != 1.0)
        proportion = std::pow (proportion, skew);

    // Catches what the limit lets through: a not-a-number value stays so, and a proportion of 0
    // raised to a negative skew is infinite. Both become 0, so the script is handed a finite
    // number.
    return std::isfinite (proportion) ? proportion : 0.0;
}

// True means the script did the drawing and the caller must not paint as well. False covers both a
// missing object and a call that did not succeed, and the caller then draws the built-in version.
// The local reference keeps the object alive while its function runs, even if that function
// installs a different one.
bool ScriptedLookAndFeel::Laf::drawThroughScript (juce::Graphics& g, const juce::Identifier& name, juce::var& propertyObject,
                                                  juce::Component* c)
{
    const auto object = getLookAndFeelObject();
    return object != nullptr && object->callWithGraphics (g, name, propertyObject, c);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    // Static, so the identifier is created once and not looked up in JUCE's string pool on each
    // paint. The other drawing methods do the same.
    static const juce::Identifier name ("drawToggleButton");

    if (drawWithScript (g, name, &b, [&] (juce::var& obj)
        {
            // Methods that go through drawWithScript add the id themselves, whereas those using
            // drawComponentWithScript fill in only what follows it.
            writeId (obj, &b);
            set (obj, "area", componentArea (b));
            set (obj, "enabled", b.isEnabled());
            set (obj, "text", b.getButtonText());
            // Taken from the arguments and not from the button, so the script sees the same state
            // that the built-in drawing would use.
            set (obj, "over", isHighlighted);
            set (obj, "down", isDown);
            set (obj, "value", b.getToggleState());
            writeStandardColours (obj, b);
            addParentFloatingTile (b, obj);
        }))
        return;

    GlobalQuorLookAndFeel::drawToggleButton (g, b, isHighlighted, isDown);
}

juce::Font ScriptedLookAndFeel::Laf::getTextButtonFont (juce::TextButton& b, int buttonHeight)
{
    return getGlobalFont (GlobalQuorLookAndFeel::getTextButtonFont (b, buttonHeight));
}

// The position and angle arguments reach only the built-in drawing. The script works from the
// component's full local area and from valueNormalized, and chooses its own angles.
void ScriptedLookAndFeel::Laf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                                 juce::Slider& s)
{
    static const juce::Identifier name ("drawRotarySlider");

    // The function draws the whole knob, its value text included.
    if (functionDefined (name) && s.getTextBoxPosition() != juce::Slider::NoTextBox)
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);

    if (drawComponentWithScript (g, name, s, [&] (juce::var& obj)
        {
            const auto range = s.getRange();
            const auto skew = s.getSkewFactor();
            // JUCE appends the slider's suffix in getTextFromValue, so valueAsText and
            // valueSuffixString both carry the complete text. The bare suffix is sent separately
            // for scripts that lay it out themselves.
            const auto valueText = s.getTextFromValue (s.getValue());

            writeSliderBasics (obj, s, valueText);
            set (obj, "value", s.getValue());
            set (obj, "valueNormalized", normalise (s.getValue(), range.getStart(), range.getEnd(), skew));
            set (obj, "valueSuffixString", valueText);
            set (obj, "suffix", s.getTextValueSuffix());
            set (obj, "skew", skew);
            set (obj, "min", range.getStart());
            set (obj, "max", range.getEnd());
        }, finishSliderObject))
        return;

    GlobalQuorLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, s);
}

// One script function serves every linear style, including the bars and the two-value sliders, so
// the style is sent as a number to tell them apart. The pixel positions go only to the built-in
// drawing.
void ScriptedLookAndFeel::Laf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& s)
{
    static const juce::Identifier name ("drawLinearSlider");

    if (drawComponentWithScript (g, name, s, [&] (juce::var& obj)
        {
            const auto range = s.getRange();
            const auto skew = s.getSkewFactor();
            const auto valueText = s.getTextFromValue (s.getValue());
            // getMinValue and getMaxValue are read only for the two-value styles, as JUCE asserts
            // when a slider has no such values. Other styles, the three-value ones included, get
            // 0.0 and 1.0 in their place.
            const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
            const auto rangeMin = twoValue ? s.getMinValue() : 0.0;
            const auto rangeMax = twoValue ? s.getMaxValue() : 1.0;

            writeSliderBasics (obj, s, valueText);
            set (obj, "valueSuffixString", valueText);
            set (obj, "suffix", s.getTextValueSuffix());
            set (obj, "skew", skew);
            set (obj, "style", (int) style);
            set (obj, "min", range.getStart());
            set (obj, "max", range.getEnd());
            set (obj, "value", s.getValue());
            set (obj, "valueNormalized", normalise (s.getValue(), range.getStart(), range.getEnd(), skew));
            set (obj, "valueRangeStyleMin", rangeMin);
            set (obj, "valueRangeStyleMax", rangeMax);
            // The limits are scaled by the slider's own range, just like the value. In a two-value
            // slider from 0 to 200 with skew 1, limits of 50 and 150 arrive as 0.25 and 0.75.
            set (obj, "valueRangeStyleMinNormalized", normalise (rangeMin, range.getStart(), range.getEnd(), skew));
            set (obj, "valueRangeStyleMaxNormalized", normalise (rangeMax, range.getStart(), range.getEnd(), skew));
        }, finishSliderObject))
        return;

    GlobalQuorLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
}

// Picks the text in order: the current text, then the prompt for an unselected box, then the text
// for a box without items. The last two may be empty themselves, in which case the script gets an
// empty string.
juce::String ScriptedLookAndFeel::Laf::getComboBoxDisplayText (const juce::ComboBox& box)
{
    const auto text = box.getText();

    if (text.isNotEmpty())
        return text;

    return box.getNumItems() > 0 ? box.getTextWhenNothingSelected() : box.getTextWhenNoChoicesAvailable();
}

void ScriptedLookAndFeel::Laf::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                             int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    static const juce::Identifier name ("drawComboBox");

    if (drawWithScript (g, name, &box, [&] (juce::var& obj)
        {
            writeId (obj, &box);
            set (obj, "area", componentArea (box));
            set (obj, "text", getComboBoxDisplayText (box));
            // ID 0 is JUCE's value for no selection, so active means that an item is chosen, not
            // that the popup is open.
            set (obj, "active", box.getSelectedId() != 0);
            // A box without items is reported as disabled even if the component is enabled,
            // because there is nothing to pick.
            set (obj, "enabled", box.isEnabled() && box.getNumItems() > 0);
            // Children count here, unlike for sliders, since the label covers part of the box. An
            // open popup also counts, so the box keeps its highlight while the mouse is over the
            // menu.
            set (obj, "hover", box.isMouseOver (true) || box.isMouseButtonDown (true) || box.isPopupActive());
            writeStandardColours (obj, box);
            addParentFloatingTile (box, obj);
        }))
        return;

    GlobalQuorLookAndFeel::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

// Tests for drawComboBox, not for a function of its own: that function receives the text and draws
// it, so a visible label would paint the text a second time.
void ScriptedLookAndFeel::Laf::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    static const juce::Identifier name ("drawComboBox");

    if (functionDefined (name))
    {
        label.setVisible (false);
        return;
    }

    GlobalQuorLookAndFeel::positionComboBoxText (box, label);
}

// The prompt for an empty selection is already part of the text sent to drawComboBox, so drawing
// it here as well would double it. Both label methods must keep testing the same function name as
// drawComboBox.
void ScriptedLookAndFeel::Laf::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    static const juce::Identifier name ("drawComboBox");

    if (functionDefined (name))
    {
        label.setVisible (false);
        return;
    }

    GlobalQuorLookAndFeel::drawComboBoxTextWhenNothingSelected (g, box, label);
}

namespace
{
    // These colours come from the table's data and not from a component, so they are written as
    // they are, without the check for unset colours. The key is itemColour, without the 1 that
    // writeStandardColours uses.
    void writeTableColours (juce::var& obj, const ScriptTableListModel::LookAndFeelData& data)
    {
        set (obj, "bgColour", (juce::int64) data.bgColour.getARGB());
        set (obj, "itemColour", (juce::int64) data.itemColour.getARGB());
        set (obj, "itemColour2", (juce::int64) data.itemColour2.getARGB());
        set (obj, "textColour", (juce::int64) data.textColour.getARGB());
    }

    // The origin is fixed at 0, 0, so a script draws relative to the row or cell and needs the
    // index properties to learn which one it is.
    juce::var areaOf (int width, int height)
    {
        return rectangleToVar ({ 0.0f, 0.0f, (float) width, (float) height });
    }
}

// There is no component to hand over, hence the null argument; the object carries neither id nor
// parentType, and the colours come from the data argument.
void ScriptedLookAndFeel::Laf::drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& data,
                                                       int rowNumber, int width, int height, bool rowIsSelected,
                                                       bool rowIsHovered)
{
    static const juce::Identifier name ("drawTableRowBackground");

    if (drawWithScript (g, name, nullptr, [&] (juce::var& obj)
        {
            writeTableColours (obj, data);
            set (obj, "rowIndex", rowNumber);
            set (obj, "selected", rowIsSelected);
            set (obj, "hover", rowIsHovered);
            set (obj, "area", areaOf (width, height));
        }))
        return;

    ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (g, data, rowNumber, width, height, rowIsSelected,
                                                                      rowIsHovered);
}

// Adds the text, the column and the click state to what a row receives. Both indices are passed on
// unchanged, and the area is that of this one cell, not of the row.
void ScriptedLookAndFeel::Laf::drawTableCell (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& data,
                                              const juce::String& text, int rowNumber, int columnIndex, int width, int height,
                                              bool rowIsSelected, bool cellIsClicked, bool cellIsHovered)
{
    static const juce::Identifier name ("drawTableCell");

    if (drawWithScript (g, name, nullptr, [&] (juce::var& obj)
        {
            writeTableColours (obj, data);
            set (obj, "text", text);
            set (obj, "rowIndex", rowNumber);
            set (obj, "columnIndex", columnIndex);
            set (obj, "selected", rowIsSelected);
            set (obj, "clicked", cellIsClicked);
            set (obj, "hover", cellIsHovered);
            set (obj, "area", areaOf (width, height));
        }))
        return;

    ScriptTableListModel::LookAndFeelMethods::drawTableCell (g, data, text, rowNumber, columnIndex, width, height, rowIsSelected,
                                                             cellIsClicked, cellIsHovered);
}

//==============================================================================
juce::Font ScriptedLookAndFeel::Laf::getComboBoxFont (juce::ComboBox& c)
{
    return getGlobalFont (GlobalQuorLookAndFeel::getComboBoxFont (c));
}

juce::Font ScriptedLookAndFeel::Laf::getPopupMenuFont()
{
    return getGlobalFont (GlobalQuorLookAndFeel::getPopupMenuFont());
}

juce::Font ScriptedLookAndFeel::Laf::getAlertWindowTitleFont()
{
    return getGlobalFont (GlobalQuorLookAndFeel::getAlertWindowTitleFont());
}

juce::Font ScriptedLookAndFeel::Laf::getAlertWindowMessageFont()
{
    return getGlobalFont (GlobalQuorLookAndFeel::getAlertWindowMessageFont());
}

juce::Font ScriptedLookAndFeel::Laf::getAlertWindowFont()
{
    return getGlobalFont (GlobalQuorLookAndFeel::getAlertWindowFont());
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                                MidiFileDragAndDropper& d)
{
    static const juce::Identifier name ("drawMidiDropper");

    if (drawWithScript (g, name, &d, [&] (juce::var& obj)
        {
            writeId (obj, &d);
            set (obj, "area", rectangleToVar (area));
            set (obj, "hover", d.isHovered());
            set (obj, "active", d.hasSequence());
            set (obj, "externalDrag", d.isDraggingExternally());
            setColourOrBlack (obj, "bgColour", d, bgColourId);
            setColourOrBlack (obj, "itemColour", d, itemColour3Id);
            setColourOrBlack (obj, "textColour", d, textColourId);
            set (obj, "text", text);
        }))
        return;

    MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (g, area, text, d);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    static const juce::Identifier name ("drawKeyboardBackground");

    if (drawWithScript (g, name, keyboard, [&] (juce::var& obj)
        {
            set (obj, "area", rectangleToVar (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height)));
        }))
        return;

    CustomKeyboardLookAndFeelBase::drawKeyboardBackground (g, keyboard, width, height);
}

// Defining either note function is enough to make this false, because a script function draws a
// key as it likes and may reach beyond the key's rectangle. It is true only while both key types
// use the built-in drawing.
bool ScriptedLookAndFeel::Laf::keepsKeysInsideTheirArea()
{
    static const juce::Identifier white ("drawWhiteNote"), black ("drawBlackNote");
    return ! functionDefined (white) && ! functionDefined (black);
}

// Shared by white and black keys. An undefined function gives a void var, which spares building an
// object for each key on every paint and tells the caller to use the built-in drawing.
juce::var ScriptedLookAndFeel::Laf::createKeyObject (const juce::Identifier& name, CustomKeyboardState* state, int note,
                                                     int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (! functionDefined (name))
        return {};

    // Without a keyboard state the colour is fully transparent, so keyColour is 0. A script can
    // thus treat 0 as meaning that the key has no colour of its own.
    const auto colour = state != nullptr ? state->getColourForSingleKey (note) : juce::Colour (0x00000000);

    juce::var obj (new juce::DynamicObject());
    // The key's x and y are kept, unlike in the table cells. A key at x = 46 arrives with that
    // offset, so the script draws in the coordinates of the current graphics context.
    set (obj, "area", rectangleToVar (juce::Rectangle<int> (x, y, w, h).toFloat()));
    set (obj, "noteNumber", note);
    set (obj, "hover", isOver);
    set (obj, "down", isDown);
    set (obj, "keyColour", (juce::int64) colour.getARGB());
    return obj;
}

void ScriptedLookAndFeel::Laf::drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int note,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                              const juce::Colour& lineColour, const juce::Colour& textColour)
{
    static const juce::Identifier name ("drawWhiteNote");

    // Both ways to fail end in the built-in drawing below: a void var when the function is
    // undefined, and a false result when the call does not succeed. The line and text colours are
    // known only to that fallback.
    if (auto obj = createKeyObject (name, state, note, x, y, w, h, isDown, isOver); obj.isObject())
        if (drawThroughScript (g, name, obj, keyboard))
            return;

    CustomKeyboardLookAndFeelBase::drawWhiteNote (state, keyboard, note, g, x, y, w, h, isDown, isOver, lineColour, textColour);
}

void ScriptedLookAndFeel::Laf::drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int note,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                              const juce::Colour& noteFillColour)
{
    static const juce::Identifier name ("drawBlackNote");

    // Works as for white notes. The fill colour is not sent to the script, which has keyColour and
    // the hover and down flags to choose its own.
    if (auto obj = createKeyObject (name, state, note, x, y, w, h, isDown, isOver); obj.isObject())
        if (drawThroughScript (g, name, obj, keyboard))
            return;

    CustomKeyboardLookAndFeelBase::drawBlackNote (state, keyboard, note, g, x, y, w, h, isDown, isOver, noteFillColour);
}

//==============================================================================
ScriptedLookAndFeel::LocalLaf::LocalLaf (ScriptedLookAndFeel* o)
    : Laf (o != nullptr ? o->getMainController() : nullptr),
      object (o)
{
}

ScriptedLookAndFeel::LocalLaf::~LocalLaf()
{
    // Runs before the base destructor, so the reference to the script object is already empty by
    // the time the weak references to this look and feel are cleared.
    object = {};
}


//==============================================================================
juce::var ScriptedLookAndFeel::Laf::makePathObject (const juce::Path& path)
{
    const auto object = getLookAndFeelObject();

    if (object == nullptr)
        return {};

    juce::ReferenceCountedObjectPtr<PathObject> p (new PathObject (object->getOwner()));
    p->getPath() = path;
    // The var takes its own reference before the local pointer lets go, so the path object
    // survives the return and then lives as long as the script's values refer to it.
    return juce::var (p.get());
}

namespace
{
    // The IDs do not follow the order of the keys: itemColour is read from 2 and textColour from
    // 1. Keep the pairs together when editing, since a swap still compiles and merely shows wrong
    // colours.
    void writeThumbnailColours (juce::var& obj, juce::Component& c)
    {
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "bgColour", c, 0);
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "itemColour", c, 2);
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "textColour", c, 1);
    }

    // Here itemColour comes from 1026 and itemColour2 from 1025, the reverse of what the numbering
    // suggests.
    void writeTableEditorColours (juce::var& obj, juce::Component& c)
    {
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "bgColour", c, 1024);
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "itemColour", c, 1026);
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "itemColour2", c, 1025);
        ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "textColour", c, 1027);
    }

    /** What every table editor drawing object ends with: its colours and the parent tile. */
    void finishTableEditorObject (juce::var& obj, juce::Component& c)
    {
        writeTableEditorColours (obj, c);
        ScriptedLookAndFeel::Laf::addParentFloatingTile (c, obj);
    }

    /** Zero, subnormal, infinite and not-a-number values become 0. */
    float normalOrZero (float v)
    {
        return std::isnormal (v) ? v : 0.0f;
    }
}

// The enabled flag describes the area being painted and not the component, so it must come from
// the argument; the area likewise can be a part of the thumbnail.
void ScriptedLookAndFeel::Laf::drawThumbnailBackground (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled,
                                                        juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawThumbnailBackground");

    if (drawComponentWithScript (g, name, th, [&] (juce::var& obj)
        {
            set (obj, "area", rectangleToVar (area.toFloat()));
            set (obj, "enabled", areaIsEnabled);
        }, writeThumbnailColours))
        return;

    QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::Laf::drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    static const juce::Identifier name ("drawThumbnailPath");

    if (drawComponentWithScript (g, name, th, [&] (juce::var& obj)
        {
            // The area is the path's bounding box, not the thumbnail's bounds. A script that
            // scales the path to fit a target needs this box, and an empty path gives an empty
            // one.
            set (obj, "area", rectangleToVar (path.getBounds()));
            set (obj, "enabled", areaIsEnabled);
            set (obj, "path", makePathObject (path));
        }, writeThumbnailColours))
        return;

    QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
}

// Takes a plain component and not a thumbnail, so it writes the id itself and sends no colours.
void ScriptedLookAndFeel::Laf::drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawThumbnailText");

    if (drawWithScript (g, name, &c, [&] (juce::var& obj)
        {
            writeId (obj, &c);
            set (obj, "area", rectangleToVar (area.toFloat()));
            set (obj, "text", text);
        }))
        return;

    QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, c, text, area);
}

// The range's colour is an argument and is sent as rangeColour, next to the component's own
// colours. The index lets a script style each range differently.
void ScriptedLookAndFeel::Laf::drawThumbnailRange (juce::Graphics& g, QuorAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                                   juce::Colour c, bool areaIsEnabled)
{
    static const juce::Identifier name ("drawThumbnailRange");

    if (drawComponentWithScript (g, name, th, [&] (juce::var& obj)
        {
            set (obj, "area", rectangleToVar (area));
            set (obj, "rangeIndex", areaIndex);
            set (obj, "rangeColour", (juce::int64) c.getARGB());
            set (obj, "enabled", areaIsEnabled);
        }, writeThumbnailColours))
        return;

    QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (g, th, area, areaIndex, c, areaIsEnabled);
}

void ScriptedLookAndFeel::Laf::drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int xPosition)
{
    static const juce::Identifier name ("drawThumbnailRuler");

    if (drawComponentWithScript (g, name, th, [&] (juce::var& obj)
        {
            // The whole component is sent as the area, because xPosition is only a horizontal
            // coordinate and the script needs the height to draw a full line.
            set (obj, "area", componentArea (th));
            set (obj, "xPosition", xPosition);
        }, writeThumbnailColours))
        return;

    QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

// Lets a script adjust the render options by returning an object. It gets the current values, and
// whatever it leaves out keeps its current value: an answer holding only displayGain changes that
// one field. With no object, no function or an answer that is not an object, the current options
// come back untouched.
QuorAudioThumbnail::RenderOptions ScriptedLookAndFeel::Laf::getThumbnailRenderOptions (QuorAudioThumbnail&,
                                                                                       const QuorAudioThumbnail::RenderOptions& current)
{
    static const juce::Identifier name ("getThumbnailRenderOptions");
    const auto object = getLookAndFeelObject();

    if (object == nullptr || ! functionDefined (name))
        return current;

    juce::var obj (new juce::DynamicObject());
    set (obj, "displayMode", current.displayMode);
    set (obj, "manualDownSampleFactor", (double) current.manualDownSampleFactor);
    set (obj, "drawHorizontalLines", current.drawHorizontalLines);
    set (obj, "scaleVertically", current.scaleVertically);
    set (obj, "displayGain", (double) current.displayGain);
    set (obj, "useRectList", current.useRectList);
    set (obj, "forceSymmetry", current.forceSymmetry);
    set (obj, "multithreadThreshold", current.multithreadThreshold);
    set (obj, "dynamicOptions", current.dynamicOptions);

    // The answer must stay in scope until all fields are read, because the pointer taken from it
    // below is borrowed.
    const auto answer = object->callValueFunction (name, obj);
    auto* result = answer.getDynamicObject();

    if (result == nullptr)
        return current;

    auto o = current;
    // Reads one property into one field and lets the field's type choose the conversion at compile
    // time. For an integer field the var conversion cuts off fractions, so 2.7 becomes 2.
    auto take = [result] (const char* key, auto& field)
    {
        const juce::Identifier id (key);

        // Without this test a missing property would be read as a void var and convert to false or
        // 0, wiping out the current setting.
        if (! result->hasProperty (id))
            return;

        using T = std::decay_t<decltype (field)>;
        const auto& v = result->getProperty (id);

        if constexpr (std::is_same_v<T, bool>)
            field = (bool) v;
        else if constexpr (std::is_same_v<T, int>)
            field = (int) v;
        else
            field = (float) parser_text::toDouble (v);
    };

    take ("displayMode", o.displayMode);
    take ("manualDownSampleFactor", o.manualDownSampleFactor);
    take ("drawHorizontalLines", o.drawHorizontalLines);
    take ("scaleVertically", o.scaleVertically);
    take ("displayGain", o.displayGain);
    take ("useRectList", o.useRectList);
    take ("forceSymmetry", o.forceSymmetry);
    take ("multithreadThreshold", o.multithreadThreshold);
    take ("dynamicOptions", o.dynamicOptions);

    // Applied after all fields are read, so it also covers a value the script did not supply. A
    // gain of 1e-40 is subnormal as a float and becomes 0, as would infinity.
    o.manualDownSampleFactor = normalOrZero (o.manualDownSampleFactor);
    o.displayGain = normalOrZero (o.displayGain);
    return o;
}

void ScriptedLookAndFeel::Laf::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition)
{
    static const juce::Identifier name ("drawTableBackground");

    if (drawComponentWithScript (g, name, te, [&] (juce::var& obj)
        {
            set (obj, "area", rectangleToVar (area));
            set (obj, "id", te.getName()); // the editor's name replaces the ID in place
            set (obj, "position", rulerPosition);
            set (obj, "enabled", te.isEnabled());
        }, finishTableEditorObject))
        return;

    // Without a drawing function the editor keeps its own background.
    TableEditor::LookAndFeelMethods::drawTableBackground (g, te, area, rulerPosition);
}

// The area is the one passed in and not the path's bounds, in contrast to the thumbnail path, so a
// script can relate the curve to the full drawing space.
void ScriptedLookAndFeel::Laf::drawTablePath (juce::Graphics& g, TableEditor& te, const juce::Path& p, juce::Rectangle<float> area,
                                              float lineThickness)
{
    static const juce::Identifier name ("drawTablePath");

    if (drawComponentWithScript (g, name, te, [&] (juce::var& obj)
        {
            set (obj, "path", makePathObject (p));
            set (obj, "area", rectangleToVar (area));
            set (obj, "lineThickness", (double) lineThickness);
            set (obj, "enabled", te.isEnabled());
        }, finishTableEditorObject))
        return;

    TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
}

void ScriptedLookAndFeel::Laf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover,
                                               bool isDragged)
{
    static const juce::Identifier name ("drawTablePoint");

    if (drawComponentWithScript (g, name, te, [&] (juce::var& obj)
        {
            // The rectangle is stored as tablePoint, and no area property is written for this
            // function. The drag state is sent under the key clicked.
            set (obj, "tablePoint", rectangleToVar (area));
            set (obj, "isEdge", isEdge);
            set (obj, "hover", isHover);
            set (obj, "clicked", isDragged);
            set (obj, "enabled", te.isEnabled());
        }, finishTableEditorObject))
        return;

    TableEditor::LookAndFeelMethods::drawTablePoint (g, te, area, isEdge, isHover, isDragged);
}

void ScriptedLookAndFeel::Laf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                               double rulerPosition)
{
    static const juce::Identifier name ("drawTableRuler");

    if (drawComponentWithScript (g, name, te, [&] (juce::var& obj)
        {
            set (obj, "area", rectangleToVar (area));
            // The ruler position is passed on as it is, without scaling to the area;
            // drawTableBackground sends its own position under the same key.
            set (obj, "position", rulerPosition);
            set (obj, "lineThickness", (double) lineThickness);
            set (obj, "enabled", te.isEnabled());
        }, finishTableEditorObject))
        return;

    TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

//==============================================================================
namespace
{
    // Writes a list of key and colour ID pairs through setColourOrBlack, so a colour that is not
    // set on the component arrives as 0 and the key is always present. The list helpers below
    // differ only in their pairs.
    void writeColours (juce::var& obj, juce::Component& c, std::initializer_list<std::pair<const char*, int>> colours)
    {
        for (const auto& [name, id] : colours)
            ScriptedLookAndFeel::Laf::setColourOrBlack (obj, name, c, id);
    }

    void writeAhdsrColours (juce::var& obj, juce::Component& c)
    {
        writeColours (obj, c, { { "bgColour", 0 }, { "itemColour", 1 }, { "itemColour2", 2 }, { "itemColour3", 3 } });
    }

    // The keys are itemColour1 and itemColour2 here, while the envelope and waterfall lists use
    // itemColour for the first. Scripts depend on these spellings, so they cannot simply be
    // aligned.
    void writeAnalyserColours (juce::var& obj, juce::Component& c)
    {
        writeColours (obj, c, { { "bgColour", 12 }, { "itemColour1", 13 }, { "itemColour2", 14 } });
    }

    void writeFilterColours (juce::var& obj, juce::Component& c)
    {
        writeColours (obj, c, { { "bgColour", 1024 }, { "itemColour1", 1025 }, { "itemColour2", 1026 }, { "itemColour3", 1027 },
                                { "textColour", 1028 } });
    }

    // The highlight colour goes out as textColour and the border as itemColour2, so that waterfall
    // functions can use the same key names as the other components.
    void writeWaterfallColours (juce::var& obj, juce::Component& c)
    {
        using W = WavetableWaterfallLookAndFeelMethods;
        writeColours (obj, c, { { "bgColour", (int) W::waterfallBackgroundColourId }, { "itemColour", (int) W::waterfallPathColourId },
                                { "itemColour2", (int) W::waterfallBorderColourId }, { "textColour", (int) W::waterfallHighlightColourId } });
    }

    /** What every AHDSR drawing object ends with: its colours and the parent tile. */
    void finishAhdsrObject (juce::var& obj, juce::Component& c)
    {
        writeAhdsrColours (obj, c);
        ScriptedLookAndFeel::Laf::addParentFloatingTile (c, obj);
    }

    /** What every waterfall drawing object ends with: the panel's processor, the parent tile
        and its colours. */
    void finishWaterfallObject (juce::var& obj, juce::Component& c)
    {
        ScriptedLookAndFeel::Laf::writeProcessorId (obj, &c);
        ScriptedLookAndFeel::Laf::addParentFloatingTile (c, obj);
        writeWaterfallColours (obj, c);
    }

    /** The section number of the graph's play position (its whole part), -1 before any. */
    int currentStateOf (const AhdsrGraph& graph)
    {
        // A position of 2.75 means section 2, three quarters through. The finite test has to come
        // before the cast, as converting infinity or not-a-number to an integer is undefined in
        // C++.
        const auto p = graph.getBallPosition();
        return std::isfinite (p) ? (int) p : -1;
    }

    // Copies the values, so a script that keeps the array does not see the meter's buffer change.
    // A null pointer gives an empty array; otherwise the buffer must hold at least count values.
    juce::var numberArray (const float* values, int count)
    {
        juce::Array<juce::var> a;

        for (int i = 0; values != nullptr && i < count; ++i)
            a.add ((double) values[i]);

        return juce::var (a);
    }
}

void ScriptedLookAndFeel::Laf::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    static const juce::Identifier name ("drawAhdsrBackground");

    if (drawComponentWithScript (g, name, graph, [&] (juce::var& obj)
        {
            set (obj, "enabled", graph.isEnabled());
            set (obj, "area", componentArea (graph));
        }, finishAhdsrObject))
        return;

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (g, graph);
}

void ScriptedLookAndFeel::Laf::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    static const juce::Identifier name ("drawAhdsrPath");

    if (drawComponentWithScript (g, name, graph, [&] (juce::var& obj)
        {
            set (obj, "enabled", graph.isEnabled());
            set (obj, "isActive", isActive);
            set (obj, "path", makePathObject (p));
            set (obj, "currentState", currentStateOf (graph));
            // Uses the bounds of the path handed in and not the graph's area. The isActive flag
            // and the section number let a script highlight the part that is playing.
            set (obj, "area", rectangleToVar (p.getBounds()));
        }, finishAhdsrObject))
        return;

    AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (g, graph, p, isActive);
}

// The area stays the whole graph, and the ball is given as a point in position; the script picks
// the size.
void ScriptedLookAndFeel::Laf::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    static const juce::Identifier name ("drawAhdsrBall");

    if (drawComponentWithScript (g, name, graph, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (graph));
            set (obj, "position", pointToVar (ballPosition));
            set (obj, "currentState", currentStateOf (graph));
            set (obj, "enabled", graph.isEnabled());
        }, finishAhdsrObject))
        return;

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (g, graph, ballPosition);
}

// Adapts drawComponentWithScript to analysers, which are not components by type. The component is
// passed on to the fill step so that callers can read its bounds. As a template defined here, it
// can be instantiated only within this source file.
template <typename Fill>
bool ScriptedLookAndFeel::Laf::drawAnalyserWithScript (juce::Graphics& g, const juce::Identifier& name, RingBufferComponentBase& ac, Fill&& fill)
{
    auto* c = ac.asComponent();

    // An analyser without a component gives false before the script is tried, so the built-in
    // drawing takes over. The reference to the component is therefore never made from a null
    // pointer.
    return c != nullptr && drawComponentWithScript (g, name, *c, [&] (juce::var& obj) { fill (obj, *c); }, writeAnalyserColours);
}

void ScriptedLookAndFeel::Laf::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac, juce::Rectangle<float> area)
{
    static const juce::Identifier name ("drawAnalyserBackground");

    if (drawAnalyserWithScript (g, name, ac, [&] (juce::var& obj, juce::Component&)
        {
            set (obj, "area", rectangleToVar (area));
        }))
        return;

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (g, ac, area);
}

void ScriptedLookAndFeel::Laf::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    static const juce::Identifier name ("drawAnalyserPath");

    if (drawAnalyserWithScript (g, name, ac, [&] (juce::var& obj, juce::Component& c)
        {
            set (obj, "area", componentArea (c));
            set (obj, "path", makePathObject (p));
            // Two rectangles are sent: area is the whole analyser and pathArea the box around the
            // curve. The second can be much smaller, for example for a quiet signal, so a script
            // should not take it for the drawing space.
            set (obj, "pathArea", rectangleToVar (p.getBounds()));
        }))
        return;

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (g, ac, p);
}

// The path is stored under grid and not under path, and without its bounds, so grid and curve
// functions read different keys.
void ScriptedLookAndFeel::Laf::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    static const juce::Identifier name ("drawAnalyserGrid");

    if (drawAnalyserWithScript (g, name, ac, [&] (juce::var& obj, juce::Component& c)
        {
            set (obj, "area", componentArea (c));
            set (obj, "grid", makePathObject (p));
        }))
        return;

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (g, ac, p);
}

void ScriptedLookAndFeel::Laf::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    static const juce::Identifier name ("drawFilterBackground");

    if (drawComponentWithScript (g, name, fg, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (fg));
        }, writeFilterColours))
        return;

    FilterGraph::LookAndFeelMethods::drawFilterBackground (g, fg);
}

// Sends the curve as the analyser does, with the graph's full area and the path's own box side by
// side.
void ScriptedLookAndFeel::Laf::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    static const juce::Identifier name ("drawFilterPath");

    if (drawComponentWithScript (g, name, fg, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (fg));
            set (obj, "path", makePathObject (p));
            set (obj, "pathArea", rectangleToVar (p.getBounds()));
        }, writeFilterColours))
        return;

    FilterGraph::LookAndFeelMethods::drawFilterPath (g, fg, p);
}

// The grid arrives as one path holding all its lines, under the key grid as for analysers.
void ScriptedLookAndFeel::Laf::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& grid)
{
    static const juce::Identifier name ("drawFilterGridLines");

    if (drawComponentWithScript (g, name, fg, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (fg));
            set (obj, "grid", makePathObject (grid));
        }, writeFilterColours))
        return;

    FilterGraph::LookAndFeelMethods::drawFilterGridLines (g, fg, grid);
}

void ScriptedLookAndFeel::Laf::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks, int numChannels,
                                                    bool isVertical, float segmentSize, float paddingSize, juce::Component* meter)
{
    static const juce::Identifier name ("drawMatrixPeakMeter");

    // Builds the object by hand because the meter may be null and the processor's ID is added.
    // Checking for the function first avoids copying the peak arrays on every repaint when no
    // script draws the meter.
    if (meter != nullptr && functionDefined (name))
    {
        // A negative channel count becomes 0, so the script gets empty arrays. The fallback below
        // still receives the number as it was passed.
        const auto count = juce::jmax (0, numChannels);
        juce::var obj (new juce::DynamicObject());
        writeId (obj, meter);
        set (obj, "area", componentArea (*meter));
        set (obj, "numChannels", count);
        set (obj, "peaks", numberArray (peakValues, count));
        // If one of the buffers is null its array is empty while numChannels keeps the count: two
        // channels without maximum peaks give numChannels 2, two peaks and no maxPeaks.
        set (obj, "maxPeaks", numberArray (maxPeaks, count));
        set (obj, "isVertical", isVertical);
        set (obj, "segmentSize", (double) segmentSize);
        set (obj, "paddingSize", (double) paddingSize);
        writeProcessorId (obj, meter);
        writeColours (obj, *meter, { { "bgColour", 0 }, { "itemColour", 2 }, { "itemColour2", 1 }, { "textColour", 3 } });

        if (drawThroughScript (g, name, obj, meter))
            return;
    }

    MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (g, peakValues, maxPeaks, numChannels, isVertical, segmentSize, paddingSize, meter);
}

// The area describes the whole overlay, and the handle's own rectangle is in handle. The index
// tells the handles apart, since they all go through the same script function.
void ScriptedLookAndFeel::Laf::drawFilterDragHandle (juce::Graphics& g, juce::Component& overlay, int index,
                                                     juce::Rectangle<float> handleArea, const FilterDragHandleState& state)
{
    static const juce::Identifier name ("drawFilterDragHandle");

    if (drawComponentWithScript (g, name, overlay, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (overlay));
            set (obj, "index", index);
            set (obj, "handle", rectangleToVar (handleArea));
            set (obj, "selected", state.selected);
            set (obj, "enabled", state.enabled);
            set (obj, "drag", state.drag);
            set (obj, "hover", state.hover);
            // Frequency, Q and gain are copied unscaled from the state, so a script can label the
            // handle directly. Note the capital Q in the key, since script property names are
            // case-sensitive.
            set (obj, "frequency", state.frequency);
            set (obj, "Q", state.q);
            set (obj, "gain", state.gain);
            set (obj, "type", state.type);
        }, writeFilterColours))
        return;

    FilterDragHandleLookAndFeelMethods::drawFilterDragHandle (g, overlay, index, handleArea, state);
}

// The isEmpty flag lets a script show a message in place of the tables. Like the path function
// below, this one also sends processorId when a connected panel encloses the display.
void ScriptedLookAndFeel::Laf::drawWavetableBackground (juce::Graphics& g, juce::Component& display, bool isEmpty)
{
    static const juce::Identifier name ("drawWavetableBackground");

    if (drawComponentWithScript (g, name, display, [&] (juce::var& obj)
        {
            set (obj, "area", componentArea (display));
            set (obj, "isEmpty", isEmpty);
        }, finishWaterfallObject))
        return;

    WavetableWaterfallLookAndFeelMethods::drawWavetableBackground (g, display, isEmpty);
}

void ScriptedLookAndFeel::Laf::drawWavetablePath (juce::Graphics& g, juce::Component& display, const juce::Path& p, int tableIndex,
                                                  bool isStereo, int currentTableIndex, int numTables)
{
    static const juce::Identifier name ("drawWavetablePath");

    if (drawComponentWithScript (g, name, display, [&] (juce::var& obj)
        {
            // The area is the box around this one path, not the display's bounds, so it differs
            // between tables.
            set (obj, "area", rectangleToVar (p.getBounds()));
            set (obj, "path", makePathObject (p));
            // Comparing tableIndex with currentTableIndex tells a script whether this path is the
            // active table, and numTables lets it fade the rest by distance: index 3 of 10 is
            // three tables behind the first.
            set (obj, "tableIndex", tableIndex);
            set (obj, "isStereo", isStereo);
            set (obj, "currentTableIndex", currentTableIndex);
            set (obj, "numTables", numTables);
        }, finishWaterfallObject))
        return;

    WavetableWaterfallLookAndFeelMethods::drawWavetablePath (g, display, p, tableIndex, isStereo, currentTableIndex, numTables);
}

} // namespace quor::ScriptingObjects
