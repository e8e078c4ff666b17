#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/CustomKeyboardState.h"
#include "core/main_controller/MainController.h"
#include "scripting/api/ScriptValueConversions.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
    juce::DynamicObject* objectOf (juce::var& v) { return v.getDynamicObject(); }

    void set (juce::var& v, const char* name, const juce::var& value)
    {
        if (auto* o = objectOf (v))
            o->setProperty (juce::Identifier (name), value);
    }

    juce::var componentArea (const juce::Component& c)
    {
        return rectangleToVar (c.getLocalBounds().toFloat());
    }

    /** A mouse button held down over the component itself (not a child). */
    bool isClicked (juce::Component& c)
    {
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.getComponentUnderMouse() == &c && source.getCurrentModifiers().isAnyMouseButtonDown())
                return true;

        return false;
    }
}

//==============================================================================
ScriptedLookAndFeel::Laf::Laf (MainController* mc) : ControlledObject (mc) {}

ScriptedLookAndFeel::Laf::~Laf()
{
    masterReference.clear();
}

ScriptedLookAndFeel* ScriptedLookAndFeel::Laf::getLookAndFeelObject()
{
    // The controller keeps a counted reference to its object until it goes.
    return ScriptedLookAndFeel::getGlobalObject (getMainController()).get();
}

bool ScriptedLookAndFeel::Laf::functionDefined (const juce::Identifier& functionName)
{
    auto* object = getLookAndFeelObject();
    return object != nullptr && object->isFunctionDefined (functionName);
}

bool ScriptedLookAndFeel::Laf::writeId (juce::var& propertyObject, juce::Component* c)
{
    if (c == nullptr || c->getComponentID().isEmpty())
        return false;

    set (propertyObject, "id", c->getComponentID());
    return true;
}

void ScriptedLookAndFeel::Laf::setColourOrBlack (juce::var& propertyObject, const juce::Identifier& name, juce::Component& c,
                                                  int colourId)
{
    const auto value = c.isColourSpecified (colourId) ? (juce::int64) c.findColour (colourId).getARGB() : (juce::int64) 0;

    if (auto* o = objectOf (propertyObject))
        o->setProperty (name, value);
}

void ScriptedLookAndFeel::Laf::writeStandardColours (juce::var& propertyObject, juce::Component& c)
{
    setColourOrBlack (propertyObject, "bgColour", c, itemColour3Id);
    setColourOrBlack (propertyObject, "itemColour1", c, itemColour1Id);
    setColourOrBlack (propertyObject, "itemColour2", c, itemColour2Id);
    setColourOrBlack (propertyObject, "textColour", c, textColourId);
}

juce::String ScriptedLookAndFeel::Laf::getParentTileType (juce::Component*)
{
    return {};
}

bool ScriptedLookAndFeel::Laf::addParentFloatingTile (juce::Component& c, juce::var& propertyObject)
{
    const auto type = getParentTileType (&c);

    if (type.isEmpty())
        return false;

    set (propertyObject, "parentType", type);
    return true;
}

juce::Font ScriptedLookAndFeel::Laf::getGlobalFont (const juce::Font& fallback)
{
    auto* object = getLookAndFeelObject();
    return object != nullptr ? object->getGlobalFont() : fallback;
}

double ScriptedLookAndFeel::Laf::normalise (double value, double start, double end, double skew)
{
    const auto length = end - start;

    if (! (std::isfinite (length) && length != 0.0))
        return 0.0;

    auto proportion = juce::jlimit (0.0, 1.0, (value - start) / length);

    if (skew != 1.0)
        proportion = std::pow (proportion, skew);

    return std::isfinite (proportion) ? proportion : 0.0;
}

bool ScriptedLookAndFeel::Laf::drawThroughScript (juce::Graphics& g, const juce::Identifier& name, juce::var& propertyObject,
                                                  juce::Component* c)
{
    auto* object = getLookAndFeelObject();
    return object != nullptr && object->callWithGraphics (g, name, propertyObject, c);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    static const juce::Identifier name ("drawToggleButton");

    if (functionDefined (name))
    {
        juce::var obj (new juce::DynamicObject());
        writeId (obj, &b);
        set (obj, "area", componentArea (b));
        set (obj, "enabled", b.isEnabled());
        set (obj, "text", b.getButtonText());
        set (obj, "over", isHighlighted);
        set (obj, "down", isDown);
        set (obj, "value", b.getToggleState());
        writeStandardColours (obj, b);
        addParentFloatingTile (b, obj);

        if (drawThroughScript (g, name, obj, &b))
            return;
    }

    GlobalQuorLookAndFeel::drawToggleButton (g, b, isHighlighted, isDown);
}

juce::Font ScriptedLookAndFeel::Laf::getTextButtonFont (juce::TextButton& b, int buttonHeight)
{
    return getGlobalFont (GlobalQuorLookAndFeel::getTextButtonFont (b, buttonHeight));
}

void ScriptedLookAndFeel::Laf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                                 juce::Slider& s)
{
    static const juce::Identifier name ("drawRotarySlider");

    if (functionDefined (name))
    {
        // The function draws the whole knob, its value text included.
        if (s.getTextBoxPosition() != juce::Slider::NoTextBox)
            s.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);

        const auto range = s.getRange();
        const auto skew = s.getSkewFactor();
        const auto valueText = s.getTextFromValue (s.getValue());

        juce::var obj (new juce::DynamicObject());
        writeId (obj, &s);
        set (obj, "enabled", s.isEnabled());
        set (obj, "text", s.getName());
        set (obj, "area", componentArea (s));
        set (obj, "valueAsText", valueText);
        set (obj, "value", s.getValue());
        set (obj, "valueNormalized", normalise (s.getValue(), range.getStart(), range.getEnd(), skew));
        set (obj, "valueSuffixString", valueText);
        set (obj, "suffix", s.getTextValueSuffix());
        set (obj, "skew", skew);
        set (obj, "min", range.getStart());
        set (obj, "max", range.getEnd());
        set (obj, "clicked", isClicked (s));
        set (obj, "hover", s.isMouseOver (false));
        writeStandardColours (obj, s);
        addParentFloatingTile (s, obj);

        if (drawThroughScript (g, name, obj, &s))
            return;
    }

    GlobalQuorLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, s);
}

void ScriptedLookAndFeel::Laf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& s)
{
    static const juce::Identifier name ("drawLinearSlider");

    if (functionDefined (name))
    {
        const auto range = s.getRange();
        const auto skew = s.getSkewFactor();
        const auto valueText = s.getTextFromValue (s.getValue());
        const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
        const auto rangeMin = twoValue ? s.getMinValue() : 0.0;
        const auto rangeMax = twoValue ? s.getMaxValue() : 1.0;

        juce::var obj (new juce::DynamicObject());
        writeId (obj, &s);
        set (obj, "enabled", s.isEnabled());
        set (obj, "text", s.getName());
        set (obj, "area", componentArea (s));
        set (obj, "valueAsText", valueText);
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
        set (obj, "valueRangeStyleMinNormalized", normalise (rangeMin, range.getStart(), range.getEnd(), skew));
        set (obj, "valueRangeStyleMaxNormalized", normalise (rangeMax, range.getStart(), range.getEnd(), skew));
        set (obj, "clicked", isClicked (s));
        set (obj, "hover", s.isMouseOver (false));
        writeStandardColours (obj, s);
        addParentFloatingTile (s, obj);

        if (drawThroughScript (g, name, obj, &s))
            return;
    }

    GlobalQuorLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
}

namespace
{
    void writeTableColours (juce::var& obj, const ScriptTableListModel::LookAndFeelData& data)
    {
        set (obj, "bgColour", (juce::int64) data.bgColour.getARGB());
        set (obj, "itemColour", (juce::int64) data.itemColour.getARGB());
        set (obj, "itemColour2", (juce::int64) data.itemColour2.getARGB());
        set (obj, "textColour", (juce::int64) data.textColour.getARGB());
    }

    juce::var areaOf (int width, int height)
    {
        return rectangleToVar ({ 0.0f, 0.0f, (float) width, (float) height });
    }
}

void ScriptedLookAndFeel::Laf::drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& data,
                                                       int rowNumber, int width, int height, bool rowIsSelected,
                                                       bool rowIsHovered)
{
    static const juce::Identifier name ("drawTableRowBackground");

    if (functionDefined (name))
    {
        juce::var obj (new juce::DynamicObject());
        writeTableColours (obj, data);
        set (obj, "rowIndex", rowNumber);
        set (obj, "selected", rowIsSelected);
        set (obj, "hover", rowIsHovered);
        set (obj, "area", areaOf (width, height));

        if (drawThroughScript (g, name, obj, nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (g, data, rowNumber, width, height, rowIsSelected,
                                                                      rowIsHovered);
}

void ScriptedLookAndFeel::Laf::drawTableCell (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& data,
                                              const juce::String& text, int rowNumber, int columnIndex, int width, int height,
                                              bool rowIsSelected, bool cellIsClicked, bool cellIsHovered)
{
    static const juce::Identifier name ("drawTableCell");

    if (functionDefined (name))
    {
        juce::var obj (new juce::DynamicObject());
        writeTableColours (obj, data);
        set (obj, "text", text);
        set (obj, "rowIndex", rowNumber);
        set (obj, "columnIndex", columnIndex);
        set (obj, "selected", rowIsSelected);
        set (obj, "clicked", cellIsClicked);
        set (obj, "hover", cellIsHovered);
        set (obj, "area", areaOf (width, height));

        if (drawThroughScript (g, name, obj, nullptr))
            return;
    }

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

    if (functionDefined (name))
    {
        juce::var obj (new juce::DynamicObject());
        writeId (obj, &d);
        set (obj, "area", rectangleToVar (area));
        set (obj, "hover", d.isHovered());
        set (obj, "active", d.hasSequence());
        set (obj, "externalDrag", d.isDraggingExternally());
        setColourOrBlack (obj, "bgColour", d, bgColourId);
        setColourOrBlack (obj, "itemColour", d, itemColour3Id);
        setColourOrBlack (obj, "textColour", d, textColourId);
        set (obj, "text", text);

        if (drawThroughScript (g, name, obj, &d))
            return;
    }

    MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (g, area, text, d);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    static const juce::Identifier name ("drawKeyboardBackground");

    if (functionDefined (name))
    {
        juce::var obj (new juce::DynamicObject());
        set (obj, "area", rectangleToVar (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height)));

        if (drawThroughScript (g, name, obj, keyboard))
            return;
    }

    CustomKeyboardLookAndFeelBase::drawKeyboardBackground (g, keyboard, width, height);
}

juce::var ScriptedLookAndFeel::Laf::createKeyObject (const juce::Identifier& name, CustomKeyboardState* state, int note,
                                                     int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (! functionDefined (name))
        return {};

    const auto colour = state != nullptr ? state->getColourForSingleKey (note) : juce::Colour (0x00000000);

    juce::var obj (new juce::DynamicObject());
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
    object = nullptr;
}

} // namespace quor::ScriptingObjects
