/*
 * Turns each script component into a live widget and keeps the two in step on the message thread.
 * A factory picks the wrapper class by the component's dynamic type; the constructor builds the
 * widget, stores it in the base's pointer and then runs the shared property pass, which needs that
 * pointer set. Later changes come in by property index or as a value. Helpers for linked
 * properties read the whole group from the component again, so the order of deliveries within a
 * group does not matter. User input goes back through the widget's processor binding, the label's
 * control callback or the panel's script callbacks.
 */
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "components/script_display/ClippedWidgetPaint.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/script_display/ViewportWrapper.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "components/script_display/MultipageDialogWrapper.h"
#include "components/script_display/WebViewWrapper.h"
#include "components/script_display/ComplexDataWrappers.h"

#include "components/look_and_feel/FilmstripLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/widgets/MultilineLabel.h"
#include "components/widgets/QuComboBox.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/QuToggleButton.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptImage.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptedViewport.h"
#include "scripting/content/ScriptFloatingTile.h"
#include "scripting/content/ScriptWebView.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

// The engine's component colour ids (bgColour, itemColour, itemColour2, textColour).
constexpr int bgColourId = 0xff123535;
constexpr int itemColourId = 0xff123533;
constexpr int itemColour2Id = 0xff123534;
constexpr int textColourId = 0xff123536;

// Only a double can carry NaN or infinity, so only that type is checked, and it gives transparent
// black. Ints, strings and other types go straight to getColourFromVar.
juce::Colour colourFromProperty (const juce::var& v)
{
    if (v.isDouble() && ! std::isfinite ((double) v))
        return juce::Colours::transparentBlack;

    return getColourFromVar (v);
}

// Shared by the combo box and the label. "Oxygen" and "Default" both give JUCE's default face,
// where only "Bold" has an effect, so a style such as "Italic" draws plain there. "Source Code
// Pro" ignores the style altogether. Other names are looked up as typefaces with the style as
// given.
juce::Font fontFromProperties (const juce::String& name, const juce::String& style, float size)
{
    // The finite check has to come first, because jlimit compares with < and would let a NaN
    // through. A size of 0 becomes 1, 900 becomes 500 and NaN becomes 14.
    const auto height = std::isfinite (size) ? juce::jlimit (1.0f, 500.0f, size) : 14.0f;

    if (name == "Oxygen" || name == "Default")
        return juce::Font (height, style == "Bold" ? juce::Font::bold : juce::Font::plain);

    // The framework's embedded code face stands for "Consolas" (no system here has it).
    if (name == "Source Code Pro")
        return FrameworkFonts::getSourceCodeProRegular (height);

    // "Password" is no typeface style, so the regular face is asked for; the label hides the
    // characters itself in applyFont.
    return juce::Font (name, style == "Password" ? juce::String ("Regular") : style, height);
}

// A name the parser rejects gives centred instead of whatever the parser returned. The result
// starts as ok, so only a reported failure leads to the fallback.
juce::Justification justificationFromName (const juce::String& name)
{
    juce::Result r = juce::Result::ok();
    const auto j = getJustificationFromVar (name, &r);
    return r.wasOk() ? j : juce::Justification (juce::Justification::centred);
}

juce::MouseCursor mouseCursorFromName (const juce::String& name)
{
    // The position in the name list is cast directly to JUCE's StandardCursorType, so the list
    // must keep the order of that enum. A name inserted in the middle would shift every cursor
    // after it. An unlisted name gives the normal arrow.
    const auto index = getMouseCursorNames().indexOf (name);

    if (index < 0)
        return juce::MouseCursor::NormalCursor;

    return (juce::MouseCursor::StandardCursorType) index;
}

namespace
{

/** The attribute-bound widget keeps its own enabled flag (it re-enables itself from it). */
template <class Widget>
void setBoundWidgetEnabled (Widget& w, bool shouldBeEnabled)
{
    // Both states have to change together. The flag goes first, so whatever setEnabled triggers in
    // the widget already reads the new value; with setEnabled alone, the widget would later return
    // to the old state from its flag.
    static_cast<MacroControlledObject&> (w).enabled = shouldBeEnabled;
    w.setEnabled (shouldBeEnabled);
}

} // namespace

// The caller owns the result. The first matching cast wins, so a component class derived from
// another one in this list must be tested above its base. A type with no line here gets the
// placeholder. Child panels do not pass through here: PanelWrapper builds their wrappers itself
// with its second constructor.
std::unique_ptr<ScriptCreatedComponentWrapper> create (ScriptContentComponent& cc, int index)
{
    auto* content = cc.getContent();
    auto* sc = content != nullptr ? content->getComponentAt (index) : nullptr;

    if (dynamic_cast<ScriptSlider*> (sc) != nullptr)   return std::make_unique<SliderWrapper> (cc, index);
    if (dynamic_cast<ScriptButton*> (sc) != nullptr)   return std::make_unique<ButtonWrapper> (cc, index);
    if (dynamic_cast<ScriptComboBox*> (sc) != nullptr) return std::make_unique<ComboBoxWrapper> (cc, index);
    if (dynamic_cast<ScriptLabel*> (sc) != nullptr)    return std::make_unique<LabelWrapper> (cc, index);
    if (dynamic_cast<ScriptPanel*> (sc) != nullptr)    return std::make_unique<PanelWrapper> (cc, index);
    if (dynamic_cast<ScriptImage*> (sc) != nullptr)    return std::make_unique<ImageWrapper> (cc, index);
    if (dynamic_cast<ScriptedViewport*> (sc) != nullptr) return std::make_unique<ViewportWrapper> (cc, index);
    if (dynamic_cast<ScriptTable*> (sc) != nullptr)      return std::make_unique<TableWrapper> (cc, index);
    if (dynamic_cast<ScriptSliderPack*> (sc) != nullptr) return std::make_unique<SliderPackWrapper> (cc, index);
    if (dynamic_cast<ScriptFloatingTile*> (sc) != nullptr) return std::make_unique<FloatingTileWrapper> (cc, index);
    if (dynamic_cast<ScriptAudioWaveform*> (sc) != nullptr) return std::make_unique<AudioWaveformWrapper> (cc, index);
    if (dynamic_cast<ScriptMultipageDialog*> (sc) != nullptr) return std::make_unique<MultipageDialogWrapper> (cc, index);
    if (dynamic_cast<ScriptWebView*> (sc) != nullptr) return std::make_unique<WebViewWrapper> (cc, index);

    return std::make_unique<PlaceholderWrapper> (cc, index);
}

// ==== Slider ===================================================================

SliderWrapper::SliderWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());
    auto s = std::make_unique<QuSlider> (sc->getName().toString());
    s->addListener (this);
    // Set without notification, so building the interface does not report a value change as if the
    // user had moved the knob.
    s->setValue (parser_text::toDouble (sc->getValue()), juce::dontSendNotification);
    s->attachToProcessor (getProcessor(), i, sc->getName().toString());

    if (sc->getModifiersObject().isObject())
        s->loadModifierMasks (sc->getModifiersObject());

    // The widget must be in component before initAllProperties runs, because applyProperty finds
    // it through getSlider and returns at once on null. The call belongs in this constructor and
    // not in the base's, where a virtual call would not yet reach SliderWrapper::applyProperty.
    component = std::move (s);
    initAllProperties();
    applyInheritedMouseCursor();
    // The value is read again at the end, because the one set at the start may have been held to
    // the range the widget had before applyRange ran.
    getSlider()->refreshFromAttribute (juce::dontSendNotification);
}

SliderWrapper::~SliderWrapper()
{
    // A gesture waiting for its deferred end is closed right here, so the host is not left with an
    // open gesture once the wrapper is gone. The widget belongs to the base class and outlives
    // this destructor, so it must also drop its listener pointer to this object now.
    gestureEnder.cancelPendingUpdate();
    endHostGesture();

    if (auto* s = getSlider())
        s->removeListener (this);
}

// The pointer is cleared before the gesture is ended, so calling this twice, or with no gesture
// open, does nothing. Each beginUserGesture therefore gets a single end, whichever path comes
// first: the deferred end, the next drag or the destructor.
void SliderWrapper::endHostGesture()
{
    if (auto* p = std::exchange (gestureParameter, nullptr))
        p->endUserGesture();
}

QuSlider* SliderWrapper::getSlider() const
{
    return dynamic_cast<QuSlider*> (component.get());
}

void SliderWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* s = getSlider();

    if (s == nullptr)
        return;

    // Cases with a single setting use v directly. Cases that share a helper ignore v, because
    // range, colours, filmstrip and style each depend on several properties that must be judged
    // together.
    switch (propertyIndex)
    {
        case ScriptComponent::text: s->setName (v.toString()); break;
        case ScriptComponent::enabled: setBoundWidgetEnabled (*s, (bool) v); break;
        case ScriptComponent::min:
        case ScriptComponent::max:
        case ScriptComponent::defaultValue:
        case ScriptSlider::mode:
        case ScriptSlider::stepSize:
        case ScriptSlider::middlePosition:
        case ScriptSlider::suffix: applyRange(); break;
        case ScriptComponent::tooltip: s->setTooltip (v.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: applyColours(); break;
        case ScriptComponent::useUndoManager: s->useUndoManager = (bool) v; break;
        // With a valid filmstrip the slider keeps the rotary style and hidden text box that
        // applyFilmstrip set; applyStyle would overwrite both.
        case ScriptSlider::style: if (! hasFilmstrip()) applyStyle(); break;
        case ScriptSlider::filmstripImage:
        case ScriptSlider::numStrips:
        case ScriptSlider::isVertical:
        case ScriptSlider::scaleFactor: applyFilmstrip(); break;
        case ScriptSlider::mouseSensitivity: applySensitivity(); break;
        case ScriptSlider::dragDirection:
        case ScriptSlider::showTextBox:
        case ScriptSlider::scrollWheel:
            // Three properties share this branch, so v may be the drag direction or the text box
            // flag. The wheel setting is therefore read from the component.
            s->setScrollWheelEnabled ((bool) getScriptComponent()->getPropertyValueAt (ScriptSlider::scrollWheel));

            if (! hasFilmstrip())
                applyStyle();

            break;
        case ScriptSlider::enableMidiLearn: s->learnEnabled = (bool) v; break;
        case ScriptSlider::sendValueOnDrag: s->sendValueOnDrag = (bool) v; break;
        default: break;
    }
}

void SliderWrapper::applyAllProperties()
{
    auto* s = getSlider();
    auto* sc = getScriptComponent();

    if (s == nullptr || sc == nullptr)
        return;

    s->useUndoManager = (bool) sc->getPropertyValueAt (ScriptComponent::useUndoManager);
    s->setTooltip (sc->getPropertyValueAt (ScriptComponent::tooltip).toString());
    s->setName (sc->getPropertyValueAt (ScriptComponent::text).toString());
    setBoundWidgetEnabled (*s, (bool) sc->getPropertyValueAt (ScriptComponent::enabled));
    applySensitivity();
    applyFilmstrip();
    applyRange();
    // The value follows the range, because a JUCE slider holds a new value to its current limits:
    // 440 set while the range is still 0 to 1 would end up as 1.
    s->setValue (parser_text::toDouble (sc->getValue()), juce::dontSendNotification);

    if (! hasFilmstrip())
    {
        applyStyle();
        applyColours();
    }

    s->repaint();
}

/** A filmstrip look of the image's strips; a scale that is not a positive finite number draws at 1. */
static std::unique_ptr<FilmstripLookAndFeel> makeFilmstripSkin (const juce::Image& image, int numStrips, bool isVertical, double scale)
{
    auto laf = std::make_unique<FilmstripLookAndFeel>();
    // Both numbers are limited before they reach the look: a strip count of -3 becomes 0, and a
    // scale of 250 becomes 100. The scale is limited as a double, so a huge one cannot turn into
    // an infinite float.
    laf->setFilmstripImage (image, juce::jmax (0, numStrips), isVertical);
    laf->setScaleFactor (std::isfinite (scale) && scale > 0.0 ? (float) juce::jmin (scale, 100.0) : 1.0f);
    return laf;
}

// Tests the loaded image and not the property text, so a reference whose image is not valid leaves
// the slider with its normal style and colours.
bool SliderWrapper::hasFilmstrip() const
{
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());
    return sc != nullptr && sc->getFilmstripImage().isValid();
}

void SliderWrapper::applyFilmstrip()
{
    auto* s = getSlider();
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());

    if (s == nullptr || sc == nullptr)
        return;

    const auto image = sc->getFilmstripImage();

    if (! image.isValid())
        return;

    const auto reference = sc->getPropertyValueAt (ScriptSlider::filmstripImage).toString();
    const auto strips = clampedIntFromVar (sc->getPropertyValueAt (ScriptSlider::numStrips));
    const auto scale = parser_text::toDouble (sc->getPropertyValueAt (ScriptSlider::scaleFactor));

    // Built once per skin: a change of isVertical alone waits for the next rebuild.
    if (reference == appliedFilmstripReference && strips == appliedNumStrips && scale == appliedScaleFactor)
        return;

    // These three values are the key of the skin now in use. The property pass at build time
    // reaches this method once for each filmstrip property, and the comparison above stops it from
    // building an identical look every time. A new property that changes the skin has to be added
    // to the key and to the comparison.
    appliedFilmstripReference = reference;
    appliedNumStrips = strips;
    appliedScaleFactor = scale;

    auto laf = makeFilmstripSkin (image, strips, (bool) sc->getPropertyValueAt (ScriptSlider::isVertical), scale);

    s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // release gives up ownership here, so the slider is from now on the one that has to delete the
    // look.
    s->setLookAndFeelOwned (laf.release());
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s->repaint();
}

// The delivered value is not used: the slider takes the processor's attribute it is attached to.
// The tooltip comes second, because it prints the value the slider has just taken.
void SliderWrapper::applyValue (const juce::var&)
{
    if (auto* s = getSlider())
        s->refreshFromAttribute (juce::dontSendNotification);

    applyTooltipValue();
}

void SliderWrapper::applyStyle()
{
    auto* s = getSlider();
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());

    if (s == nullptr || sc == nullptr)
        return;

    auto style = sc->getSliderStyle();

    // The number is a juce::Slider::SliderStyle. Only 7, the rotary style that follows both drag
    // directions, is narrowed by dragDirection: "Horizontal" gives 5, "Vertical" gives 6 and any
    // other text stays at 7. Other styles ignore the direction.
    if (style == 7)
    {
        const auto direction = sc->getPropertyValueAt (ScriptSlider::dragDirection).toString();
        style = direction == "Horizontal" ? 5 : direction == "Vertical" ? 6 : 7;
    }

    const bool showBox = (bool) sc->getPropertyValueAt (ScriptSlider::showTextBox);
    const bool linear = style == 2 || style == 3;

    s->setSliderStyle ((juce::Slider::SliderStyle) style);

    if (! showBox)
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    s->setTextBoxStyle (showBox ? juce::Slider::TextBoxAbove : juce::Slider::NoTextBox, ! showBox, s->getWidth(), s->getHeight());

    // A bar slider offers typed input through its text box or, without one, through the
    // shift-click editor, never both.
    s->setTextBoxAllowed (linear ? ! showBox : true);
}

void SliderWrapper::applyRange()
{
    auto* s = getSlider();
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());

    if (s == nullptr || sc == nullptr)
        return;

    const auto minV = parser_text::toDouble (sc->getPropertyValueAt (ScriptComponent::min));
    const auto maxV = parser_text::toDouble (sc->getPropertyValueAt (ScriptComponent::max));
    const auto step = parser_text::toDouble (sc->getPropertyValueAt (ScriptSlider::stepSize));
    const auto middle = parser_text::toDouble (sc->getPropertyValueAt (ScriptSlider::middlePosition));
    const auto defaultV = parser_text::toDouble (sc->getPropertyValueAt (ScriptComponent::defaultValue));
    const auto modeIndex = sc->getModeIndex();

    if (modeIndex == QuSlider::TempoSync)
    {
        // The ends are held to 0 and 18, and an end that is not finite takes that limit. Min 5 and
        // max 30 give 5 to 18 with a middle of 11.5 and a step of 1. The component's stepSize,
        // middlePosition and defaultValue play no part in this mode.
        const auto lo = juce::jmax (0.0, std::isfinite (minV) ? minV : 0.0);
        const auto hi = juce::jmin (18.0, std::isfinite (maxV) ? maxV : 18.0);
        s->setModeWithRange (QuSlider::TempoSync, lo, juce::jmax (lo, hi), (lo + hi) * 0.5, 1.0);
        return;
    }

    // The finite tests guard the comparisons after them. Min equal to max, a step of 0 and ends
    // beyond plus or minus ten million all count as invalid.
    const bool valid = std::isfinite (minV) && std::isfinite (maxV) && std::isfinite (step)
                       && minV < maxV && step > 0.0 && minV >= -10000000.0 && maxV <= 10000000.0;

    if (! valid)
    {
        // An invalid range shows a disabled linear 0..1 slider (the console says why).
        s->setModeWithRange (QuSlider::Linear, 0.0, 1.0);
        s->setSkewFactor (1.0, false);
        setBoundWidgetEnabled (*s, false);
        // The key joins the component's name with the topic, so a range message for one knob does
        // not stand in for another knob's.
        contentComponent.reportToConsoleOnce (sc->getName() + ".range", sc->getName().toString() + ": invalid range (min " + juce::String (minV)
                                          + ", max " + juce::String (maxV) + ", stepSize " + juce::String (step)
                                          + "): the knob is disabled");
    }
    else
    {
        // Brings back the component's own enabled setting, because an earlier invalid range may
        // have disabled the widget.
        setBoundWidgetEnabled (*s, (bool) sc->getPropertyValueAt (ScriptComponent::enabled));
        s->setModeWithRange (modeIndex, minV, maxV, QuSlider::absent, QuSlider::absent);
        // Comes after setModeWithRange, so the script's own limits and step are the ones that
        // stay. The skew is then put back to 1, so a middlePosition that is not usable gives a
        // linear slider and not the skew of an earlier range.
        s->setRange (minV, maxV, step);
        s->setSkewFactor (1.0, false);

        // Picks the skew that puts middlePosition at half of the travel: for 0 to 100 with a
        // middle of 25 it is log(0.5) / log(0.25) = 0.5, and 0.25 to the power 0.5 is 0.5. The
        // middle has to lie strictly inside the range: at min the formula would take log(0), and
        // at max it would divide by log(1), which is 0.
        if (std::isfinite (middle) && middle != minV && middle >= minV && middle < juce::jmax (maxV, minV))
            s->setSkewFactor (std::log (0.5) / std::log ((middle - s->getMinimum()) / (s->getMaximum() - s->getMinimum())), false);

        if (modeIndex == QuSlider::Linear)
            s->setTextValueSuffix (sc->getPropertyValueAt (ScriptSlider::suffix).toString());
    }

    // A default outside the range is not taken, so a double click cannot ask for a value the
    // slider does not have. The empty ModifierKeys turns off JUCE's own reset by a click with a
    // modifier key.
    if (std::isfinite (defaultV) && minV <= defaultV && defaultV <= maxV)
        s->setDoubleClickReturnValue (true, defaultV, juce::ModifierKeys());

    s->refreshFromAttribute (juce::dontSendNotification);
}

void SliderWrapper::applyColours()
{
    auto* s = getSlider();
    auto* sc = getScriptComponent();

    if (s == nullptr || sc == nullptr)
        return;

    const auto bg = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::bgColour));
    const auto item = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::itemColour));
    const auto item2 = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::itemColour2));
    const auto text = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::textColour));

    // Each colour is stored twice, under JUCE's slider ids and under the engine ids from the top
    // of the namespace, so a look-and-feel finds it by either set.
    s->setColour (juce::Slider::backgroundColourId, bg);
    s->setColour (juce::Slider::thumbColourId, item);
    s->setColour (juce::Slider::trackColourId, item2);
    s->setColour (juce::Slider::textBoxTextColourId, text);
    s->setColour (bgColourId, bg);
    s->setColour (itemColourId, item);
    s->setColour (itemColour2Id, item2);
    s->setColour (textColourId, text);
}

void SliderWrapper::applySensitivity()
{
    auto* s = getSlider();

    if (s == nullptr || getScriptComponent() == nullptr)
        return;

    const auto sensitivity = parser_text::toDouble (getScriptComponent()->getPropertyValueAt (ScriptSlider::mouseSensitivity));

    // JUCE takes the drag distance in pixels for the full range, 250 by default, so a larger
    // number makes the knob finer: 2.0 gives 500 pixels and 0.5 gives 125. The result is at least
    // 1 pixel. A sensitivity of exactly 1.0 leaves the widget's distance alone.
    if (std::isfinite (sensitivity) && sensitivity != 1.0)
        s->setMouseDragSensitivity ((int) juce::jlimit (1.0, 100000.0, juce::jmax (sensitivity * 250.0, 1.0)));
}

void SliderWrapper::applyTooltipValue()
{
    auto* s = getSlider();

    if (s == nullptr || getScriptComponent() == nullptr)
        return;

    // Starts from the component's property and not from the widget's tooltip: after the first
    // replacement the widget's text no longer holds the {VALUE} marker, so later values could not
    // be filled in.
    const auto tooltip = getScriptComponent()->getPropertyValueAt (ScriptComponent::tooltip).toString();

    if (tooltip.contains ("{VALUE}"))
        s->setTooltip (tooltip.replace ("{VALUE}", s->getTextFromValue (s->getValue())));
}

void SliderWrapper::sliderDragStarted (juce::Slider*)
{
    auto* sc = getScriptComponent();

    if (sc == nullptr)
        return;

    // One host gesture per drag that changes the value, begun with its first change: a press
    // that moves nothing shows the host no gesture (and a value a script sets meanwhile, such
    // as a reset on the click, goes to the host in a gesture of its own).
    gestureEnder.cancelPendingUpdate();
    // After a quick second press, the last drag's gesture may still wait for its deferred end.
    // With that update cancelled, it has to be closed here before gestureParameter can serve the
    // new drag.
    endHostGesture();
    dragInProgress = true;

    if (sc->getPropertyValueAt (ScriptSlider::showValuePopup).toString() != "No")
        openValuePopup();
}

void SliderWrapper::sliderValueChanged (juce::Slider*)
{
    auto* sc = getScriptComponent();

    // Changes outside a drag, such as a value set by a script, begin no gesture here. Once
    // gestureParameter is set, the remaining changes of the same drag fall through, so one drag
    // begins one gesture.
    if (! dragInProgress || gestureParameter != nullptr || sc == nullptr)
        return;

    // The widget writes the value asynchronously: the host hears it inside this gesture.
    if (auto* holder = contentComponent.getScriptProcessor(); holder != nullptr && sc->isPluginParameterNow())
        if ((gestureParameter = ScriptedControlAudioParameter::findFor (holder->getHostProcessor(), sc->getName())) != nullptr)
            gestureParameter->beginUserGesture();
}

void SliderWrapper::sliderDragEnded (juce::Slider*)
{
    // Cleared first, so the final value the widget sends after this call is not taken for the
    // first change of a new drag.
    dragInProgress = false;

    // The widget hears the drag end after this wrapper and sends the final value then: the
    // gesture ends after that.
    if (gestureParameter != nullptr)
        gestureEnder.triggerAsyncUpdate();

    startValuePopupHider (200);
}

juce::String SliderWrapper::getValuePopupText() const
{
    auto* s = getSlider();
    auto* sc = dynamic_cast<ScriptSlider*> (getScriptComponent());

    if (s == nullptr)
        return {};

    // Worked out first because each later exit returns it: no script processor, no function, a
    // busy lock, a function that cannot be called or one that fails. The popup's timer asks for
    // the text repeatedly, so a failure costs one tick and the function is tried again at the
    // next.
    const auto fallback = s->getTextFromValue (s->getValue());
    auto* holder = contentComponent.getScriptProcessor();
    const auto f = sc != nullptr ? sc->getValuePopupFunction() : juce::var();

    if (holder == nullptr || ! (f.isObject() || f.isMethod()))
        return fallback;

    // The script runs on the message thread here: only with the script lock at once, so a
    // compile or a long callback on the scripting thread never blocks the interface. When
    // the lock is busy the widget's own text stands in for this tick.
    const juce::ScopedTryLock sl (holder->getScriptLock());

    if (! sl.isLocked())
        return fallback;

    WeakCallbackHolder cb (holder, sc, f, 1);
    cb.setThisObjectFromPointer (sc);

    if (! cb.isCallable())
        return fallback;

    // The script function gets the slider's current value as its single argument and the script
    // slider as its this object. Whatever it returns is shown as text.
    const juce::var arg (s->getValue());
    juce::var result;

    if (cb.callSync (&arg, 1, &result).failed())
        return fallback;

    return result.toString();
}

// Without a popup its size counts as 0. For a widget at (100, 50) of 80 x 80 and a popup of 40 x
// 20, "Above" gives (120, 25), "Left" (50, 80) and "Right" (190, 80). Any other text but "No" puts
// it below at (120, 130), or 10 pixels lower for the two bar styles. The 25 pixels of "Above" are
// fixed and do not follow the popup's height.
juce::Point<int> SliderWrapper::getValuePopupPosition (juce::Rectangle<int> b) const
{
    auto* sc = getScriptComponent();
    auto* popup = getValuePopup();
    const auto pw = popup != nullptr ? popup->getWidth() : 0;
    const auto ph = popup != nullptr ? popup->getHeight() : 0;
    const auto where = sc != nullptr ? sc->getPropertyValueAt (ScriptSlider::showValuePopup).toString() : juce::String();
    const auto style = getSlider() != nullptr ? (int) getSlider()->getSliderStyle() : 0;

    if (where == "Above") return { b.getX() + b.getWidth() / 2 - pw / 2, b.getY() - 25 };
    if (where == "Left")  return { b.getX() - pw - 10, b.getY() + b.getHeight() / 2 - ph / 2 };
    if (where == "Right") return { b.getRight() + 10, b.getY() + b.getHeight() / 2 - ph / 2 };
    if (where == "No")    return {};

    return { b.getX() + b.getWidth() / 2 - pw / 2, b.getBottom() + ((style == 2 || style == 3) ? 10 : 0) };
}

// ==== Button ===================================================================

ButtonWrapper::ButtonWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* sc = getScriptComponent();
    auto b = std::make_unique<QuToggleButton> (sc->getName().toString());
    b->attachToProcessor (getProcessor(), i, sc->getName().toString());
    // An on or off state needs no range to be set up first, so it can be read before the
    // properties are applied; the slider and the combo box have to wait until after them.
    b->refreshFromAttribute (juce::dontSendNotification);
    component = std::move (b);
    initAllProperties();
    applyInheritedMouseCursor();
}

QuToggleButton* ButtonWrapper::getButton() const
{
    return dynamic_cast<QuToggleButton*> (component.get());
}

void ButtonWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* b = getButton();

    if (b == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::text: b->setButtonText (v.toString()); break;
        case ScriptComponent::enabled: setBoundWidgetEnabled (*b, (bool) v); break;
        case ScriptComponent::tooltip: b->setTooltip (v.toString()); break;
        case ScriptComponent::textColour: b->setColour (textColourId, colourFromProperty (v)); b->repaint(); break;
        case ScriptComponent::bgColour: b->setColour (bgColourId, colourFromProperty (v)); b->repaint(); break;
        case ScriptComponent::itemColour: b->setColour (itemColourId, colourFromProperty (v)); b->repaint(); break;
        case ScriptComponent::itemColour2: b->setColour (itemColour2Id, colourFromProperty (v)); b->repaint(); break;
        case ScriptComponent::saveInPreset: b->learnEnabled = (bool) v; break;
        case ScriptComponent::useUndoManager: b->useUndoManager = (bool) v; break;
        case ScriptButton::radioGroup:
        {
            const auto d = parser_text::toDouble (v);
            // The number is limited before the cast, because converting a double that does not fit
            // into an int is undefined. Input that is not finite gives 0, which is JUCE's id for
            // no group.
            b->setRadioGroupId (std::isfinite (d) ? (int) juce::jlimit (-1.0e9, 1.0e9, d) : 0, juce::sendNotification);
            break;
        }
        case ScriptButton::isMomentary: b->isMomentary = (bool) v; break;
        case ScriptButton::enableMidiLearn: b->learnEnabled = (bool) v; break;
        case ScriptButton::setValueOnClick: b->setTriggeredOnMouseDown ((bool) v); break;
        case ScriptButton::mouseCursor: b->setMouseCursor (mouseCursorFromName (v.toString())); break;
        case ScriptButton::filmstripImage:
        case ScriptButton::numStrips:
        case ScriptButton::scaleFactor: applyFilmstrip(); break;
        default: break;
    }
}

void ButtonWrapper::applyFilmstrip()
{
    auto* b = getButton();
    auto* sc = dynamic_cast<ScriptButton*> (getScriptComponent());

    if (b == nullptr || sc == nullptr)
        return;

    const auto image = sc->getFilmstripImage();

    if (! image.isValid())
        return;

    // The strip count is a text read by its leading digits ("2 strips" is 2).
    const auto strips = sc->getPropertyValueAt (ScriptButton::numStrips).toString().trimStart().getLargeIntValue();
    const auto scale = parser_text::toDouble (sc->getPropertyValueAt (ScriptButton::scaleFactor));

    // The button lets go of its current look before the owned one is replaced, so it does not
    // point to the old skin during the swap. Unlike the slider, the button builds a new skin on
    // each call.
    b->setLookAndFeel (nullptr);
    // The count is limited while still 64 bits wide, so a very long number cannot wrap around when
    // it is narrowed to int: "-3" gives 0 and "9999999999" gives 100000.
    auto laf = makeFilmstripSkin (image, (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100000, strips),
                                  (bool) sc->getPropertyValueAt (ScriptButton::isVertical), scale);
    b->setLookAndFeelOwned (laf.release());
    b->repaint();
}

void ButtonWrapper::applyAllProperties()
{
    auto* sc = getScriptComponent();

    if (sc == nullptr || getButton() == nullptr)
        return;

    // These go through applyProperty, so a full refresh and a single change share the same
    // conversions. The casts give the list one element type.
    for (auto i : { (int) ScriptComponent::enabled, (int) ScriptComponent::useUndoManager, (int) ScriptButton::isMomentary,
                    (int) ScriptComponent::bgColour, (int) ScriptComponent::itemColour, (int) ScriptComponent::itemColour2,
                    (int) ScriptComponent::textColour, (int) ScriptComponent::text })
        applyProperty (i, sc->getPropertyValueAt (i));

    // Set before the radio group is applied again: in JUCE a button that is on when it joins a
    // group switches the others off, so the state has to be current by then.
    getButton()->setToggleState ((bool) sc->getValue(), juce::dontSendNotification);
    applyProperty (ScriptButton::radioGroup, sc->getPropertyValueAt (ScriptButton::radioGroup));
}

void ButtonWrapper::applyValue (const juce::var&)
{
    if (auto* b = getButton())
        b->refreshFromAttribute (juce::dontSendNotification);
}

// ==== Combo box ================================================================

ComboBoxWrapper::ComboBoxWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* sc = getScriptComponent();
    auto c = std::make_unique<QuComboBox> (sc->getName().toString());
    c->attachToProcessor (getProcessor(), i, sc->getName().toString());
    // The look is a member of this wrapper and is only lent to the widget; the destructor has to
    // take it back.
    c->setLookAndFeel (&popupLookAndFeel);
    component = std::move (c);
    initAllProperties();
    applyInheritedMouseCursor();
    // Comes after the property pass, because the items have to be in the list before an id can be
    // selected.
    getComboBox()->refreshFromAttribute (juce::dontSendNotification);
}

ComboBoxWrapper::~ComboBoxWrapper()
{
    // Members of this class are destroyed before the base's, so without this line the combo box
    // would outlive the look it points to.
    if (auto* c = getComboBox())
        c->setLookAndFeel (nullptr);
}

QuComboBox* ComboBoxWrapper::getComboBox() const
{
    return dynamic_cast<QuComboBox*> (component.get());
}

void ComboBoxWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* c = getComboBox();
    auto* sc = dynamic_cast<ScriptComboBox*> (getScriptComponent());

    if (c == nullptr || sc == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::text: c->setTextWhenNothingSelected (v.toString()); break;
        case ScriptComponent::enabled: setBoundWidgetEnabled (*c, (bool) v); break;
        case ScriptComponent::tooltip: c->setTooltip (v.toString()); break;
        case ScriptComponent::bgColour: c->setColour (bgColourId, colourFromProperty (v)); break;
        case ScriptComponent::itemColour: c->setColour (itemColourId, colourFromProperty (v)); break;
        case ScriptComponent::itemColour2: c->setColour (itemColour2Id, colourFromProperty (v)); break;
        case ScriptComponent::textColour: c->setColour (textColourId, colourFromProperty (v)); break;
        case ScriptComponent::useUndoManager: c->useUndoManager = (bool) v; break;
        case ScriptComboBox::items:
        {
            // Clearing the list also drops the selection, so it is made again from the component's
            // value. Item ids start at 1, because JUCE uses 0 for nothing selected: with three
            // items a value of 2 selects the second. Nothing here notifies, so a new list does not
            // look like a choice by the user.
            c->clear (juce::dontSendNotification);
            c->addItemList (sc->getItemList(), 1);
            c->rebuildPopupMenu();
            const auto selected = parser_text::toDouble (sc->getValue());
            c->setSelectedId (std::isfinite (selected) ? (int) selected : 0, juce::dontSendNotification);
            break;
        }
        case ScriptComboBox::fontName:
        case ScriptComboBox::fontSize:
        case ScriptComboBox::fontStyle:
            popupLookAndFeel.setComboBoxFont (fontFromProperties (sc->getPropertyValueAt (ScriptComboBox::fontName).toString(),
                                                                   sc->getPropertyValueAt (ScriptComboBox::fontStyle).toString(),
                                                                   (float) parser_text::toDouble (sc->getPropertyValueAt (ScriptComboBox::fontSize))));
            // JUCE sends this call when a widget gets another look object. Here the object stays
            // the same and only its font changes, so the widget has to be told by hand.
            c->lookAndFeelChanged();
            c->repaint();
            break;
        case ScriptComboBox::enableMidiLearn: c->learnEnabled = (bool) v; break;
        case ScriptComboBox::popupAlignment: c->getProperties().set ("popupAlignment", v); break;
        case ScriptComboBox::useCustomPopup: c->setUseCustomPopup ((bool) v); break;
        default: break;
    }
}

void ComboBoxWrapper::applyValue (const juce::var&)
{
    if (auto* c = getComboBox())
        c->refreshFromAttribute (juce::dontSendNotification);
}

// ==== Label ====================================================================

LabelWrapper::ValueChecker::ValueChecker (LabelWrapper& owner, juce::TextEditor& e)
    : parent (owner), lastText (e.getText()), editor (&e)
{
    // lastText already holds the text the editor opened with, so nothing is sent until the user
    // changes it.
    startTimer (intervalMs);
}

// Compares the editor's text at each tick instead of listening to keys, so several keystrokes
// between two ticks reach the script as one text. The timer stops itself once the editor is gone.
void LabelWrapper::ValueChecker::timerCallback()
{
    if (editor == nullptr)
    {
        stopTimer();
        return;
    }

    const auto t = editor->getText();

    if (t != lastText)
    {
        lastText = t;
        parent.sendText (t);
    }
}

LabelWrapper::LabelWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* sc = getScriptComponent();
    auto l = std::make_unique<MultilineLabel> (sc->getName().toString());
    l->setJustificationType (juce::Justification::centred);
    l->getProperties().set ("custom-type", "label");
    l->addListener (this);
    component = std::move (l);
    initAllProperties();
    // The label shows the component's value and not its text property. It is set without
    // notification, because labelTextChanged would otherwise run the control callback while the
    // interface is being built.
    getLabel()->setText (sc->getValue().toString(), juce::dontSendNotification);
}

LabelWrapper::~LabelWrapper()
{
    // The checker's timer calls back into this wrapper, so it goes first. The label itself lives
    // on in the base class and must forget its listener here.
    valueChecker.reset();

    if (auto* l = getLabel())
        l->removeListener (this);
}

void LabelWrapper::wantsToGrabFocus()
{
    auto* sc = getScriptComponent();

    if (sc == nullptr || ! (bool) sc->getPropertyValueAt (ScriptLabel::editable))
        return;

    // The request may come from the script's thread, so the work moves to the message thread with
    // a weak reference instead of a plain pointer. The text editor opens at once and takes the
    // focus 100 ms later; the reference is tested again then, because the wrapper may have gone in
    // between.
    juce::MessageManager::callAsync ([self = getWeakSelf()]
    {
        auto* w = self.get();

        if (auto* label = dynamic_cast<juce::Label*> (w != nullptr ? w->getComponent() : nullptr))
        {
            label->showEditor();

            juce::Timer::callAfterDelay (100, [self]
            {
                if (auto* again = self.get())
                    if (auto* c = again->getComponent())
                        c->grabKeyboardFocus();
            });
        }
    });
}

MultilineLabel* LabelWrapper::getLabel() const
{
    return dynamic_cast<MultilineLabel*> (component.get());
}

void LabelWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    // The label's own indices start at numBaseProperties and are dealt with below, so only the
    // shared ones reach the base class.
    if (propertyIndex < ScriptComponent::numBaseProperties)
        ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* l = getLabel();

    if (l == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::tooltip: l->setTooltip (v.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: applyColours(); break;
        case ScriptLabel::fontName:
        case ScriptLabel::fontSize:
        case ScriptLabel::fontStyle:
        case ScriptLabel::alignment: applyFont(); break;
        case ScriptLabel::editable: applyEditability(); break;
        case ScriptLabel::multiline: l->setMultiline ((bool) v); break;
        // Read when an editor opens (editorShown), so a change made during typing counts from the
        // next edit on.
        case ScriptLabel::updateEachKey: updateEachKey = (bool) v; break;
        default: break;
    }
}

void LabelWrapper::applyAllProperties()
{
    if (auto* sc = getScriptComponent())
        getLabel()->setTooltip (sc->getPropertyValueAt (ScriptComponent::tooltip).toString());

    applyFont();
    applyColours();
    applyEditability();
}

// Uses the delivered value itself, unlike the slider, button and combo box, which read their
// attribute. A value that is not a string leaves the shown text as it is.
void LabelWrapper::applyValue (const juce::var& v)
{
    // While the user types with updateEachKey on, the widget keeps what is being typed.
    if (valueChecker == nullptr && v.isString())
        if (auto* l = getLabel())
            l->setText (v.toString(), juce::dontSendNotification);
}

void LabelWrapper::applyFont()
{
    auto* l = getLabel();
    auto* sc = getScriptComponent();

    if (l == nullptr || sc == nullptr)
        return;

    const auto style = sc->getPropertyValueAt (ScriptLabel::fontStyle).toString();
    const auto name = sc->getPropertyValueAt (ScriptLabel::fontName).toString();
    const auto size = (float) parser_text::toDouble (sc->getPropertyValueAt (ScriptLabel::fontSize));
    // The height worked out here, 1 to 500 or 14 for a size that is not finite, is kept even when
    // a typeface of the project replaces the font below. The style is not passed on to such a
    // typeface.
    auto font = fontFromProperties (name, style, size);

    // The project's own fonts (loaded from its data) before any system font of that name.
    if (auto* p = getProcessor())
        if (auto t = p->getMainController()->getFontHandler().findCustomTypeface (name))
            font = juce::Font (t).withHeight (font.getHeight());

    l->setFont (font);
    l->setUsePasswordCharacter (style == "Password");

    const auto j = justificationFromName (sc->getPropertyValueAt (ScriptLabel::alignment).toString());

    if (j.getFlags() != l->getJustificationType().getFlags())
        l->setJustificationType (j);

    l->repaint();
}

void LabelWrapper::applyColours()
{
    auto* l = getLabel();
    auto* sc = getScriptComponent();

    if (l == nullptr || sc == nullptr)
        return;

    const auto text = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::textColour));
    const auto bg = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::bgColour));
    const auto item = colourFromProperty (sc->getPropertyValueAt (ScriptComponent::itemColour));

    l->setColour (juce::Label::textColourId, text);
    l->setColour (juce::Label::backgroundColourId, bg);
    l->setColour (juce::Label::backgroundWhenEditingColourId, bg);
    l->setColour (juce::Label::textWhenEditingColourId, text);
    l->setColour (juce::TextEditor::highlightColourId, text);
    // Selected text lies on a highlight in the text colour, so it needs a contrasting one to stay
    // readable: white text gives a white highlight with black letters.
    l->setColour (juce::TextEditor::highlightedTextColourId, text.contrasting (1.0f));
    l->setColour (juce::TextEditor::focusedOutlineColourId, item);
    l->setColour (juce::CaretComponent::caretColourId, text);
    l->setColour (juce::Label::outlineColourId, item);
}

void LabelWrapper::applyEditability()
{
    auto* l = getLabel();
    auto* sc = getScriptComponent();

    if (l == nullptr || sc == nullptr)
        return;

    l->setText (sc->getValue().toString(), juce::dontSendNotification);
    // One click opens the editor. The last false makes the label keep what was typed when the
    // editor loses the focus, where true would throw it away.
    l->setEditable ((bool) sc->getPropertyValueAt (ScriptLabel::editable), false, false);
    l->setMultiline ((bool) sc->getPropertyValueAt (ScriptLabel::multiline));
}

void LabelWrapper::sendText (const juce::String& text)
{
    auto* sc = getScriptComponent();
    auto* holder = contentComponent.getScriptProcessor();

    if (sc == nullptr || holder == nullptr)
        return;

    // The value is stored before the callback runs, and the callback gets it as read back from the
    // component, so a script that asks for the value inside the callback sees the same one. Both
    // the finished edit and the checker's ticks come through here.
    sc->setValue (text);
    holder->controlCallback (sc, sc->getValue());
}

void LabelWrapper::labelTextChanged (juce::Label*)
{
    if (auto* l = getLabel())
        sendText (l->getText());
}

void LabelWrapper::editorShown (juce::Label*, juce::TextEditor& editor)
{
    if (updateEachKey)
        valueChecker = std::make_unique<ValueChecker> (*this, editor);
}

void LabelWrapper::editorHidden (juce::Label*, juce::TextEditor&)
{
    valueChecker.reset();
}

// ==== Placeholder ==============================================================

// ==== Panel ====================================================================

PanelWrapper::PanelWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i), isChild (false)
{
    setUp();
}

// For a panel inside another panel: the base gives it index -1 and the panel's own property tree.
// isChild keeps its widget inside the parent's widget when parentComponent is applied.
PanelWrapper::PanelWrapper (ScriptContentComponent& cc, ScriptPanel* childPanel)
    : ScriptCreatedComponentWrapper (cc, childPanel), isChild (true)
{
    setUp();
}

void PanelWrapper::setUp()
{
    auto* panel = getScriptPanel();
    auto bp = std::make_unique<BorderPanel> (panel->getDrawActionHandler());
    panel->addSubComponentListener (this);
    bp->setName (panel->getName().toString());
    bp->addMouseCallbackListener (this);
    bp->setDraggingEnabled ((bool) panel->getPropertyValueAt (ScriptPanel::allowDragging));
    bp->setDragBounds (panel->getDraggingArea(), this);
    bp->isPopupPanel = (bool) panel->getPropertyValueAt (ScriptPanel::isPopupPanel);
    bp->setJSONPopupData (panel->getPopupData(), panel->getPopupPosition());
    bp->attachToProcessor (getProcessor(), getIndex(), panel->getName().toString());
    bp->setAllowedFileDrop (panel->getFileDropLevel(), panel->getFileDropWildcard());
    // Read once at build time; applyProperty has no case for it. Later changes of the panel's size
    // only decide whether the wish can be met.
    wantsBufferedImage = (bool) panel->getPropertyValueAt (ScriptPanel::bufferToImage);
    component = std::move (bp);

    panel->addAnimationListener (this);
    // The listener hears later changes only, so an animation that is already set is taken over by
    // this direct call.
    animationChanged();

    initAllProperties();
    applyAllProperties();
    // Needs the final width and height, so it follows the property pass.
    applyBuffering();
    applyInheritedMouseCursor();

    // Recursive: each child wrapper runs this same method and builds the wrappers of its own
    // children.
    for (auto* child : panel->getChildPanels())
        addChildWrapper (dynamic_cast<ScriptPanel*> (child));

    // The first run of a paint routine set during onInit.
    panel->repaint();

    // The broadcasters deliver the current cursor and popup state at once and every later
    // one on the message thread; they hold the wrapper weakly.
    panel->cursorBroadcaster.addListener (*this, [] (PanelWrapper& w, ScriptPanel::MouseCursorInfo)
    {
        w.applyCursor();
    });

    panel->popupStateBroadcaster.addListener (*this, [] (PanelWrapper& w, bool)
    {
        if (auto* p = w.getScriptPanel())
            w.applyValue (p->getValue());
    }, false);
}

PanelWrapper::~PanelWrapper()
{
    // The script panel may live on after the wrapper, so every listener added in setUp is taken
    // off first, before any widget goes.
    if (auto* panel = getScriptPanel())
    {
        panel->cursorBroadcaster.removeListener (*this);
        panel->popupStateBroadcaster.removeListener (*this);
        panel->removeSubComponentListener (this);
        panel->removeAnimationListener (this);
    }

    // The overlay forgets a popup whose wrapper goes.
    if (contentComponent.getModalOverlay().getCurrentPopup() == this)
        contentComponent.getModalOverlay().close();

    if (auto* bp = getPanel())
        bp->removeMouseCallbackListener (this);

    // The child wrappers own the child widgets and go while this panel's widget, their parent,
    // still exists. After that the weak references to this wrapper are made to read null.
    childWrappers.clear();
    masterReference.clear();
}

ScriptPanel* PanelWrapper::getScriptPanel() const
{
    return dynamic_cast<ScriptPanel*> (getScriptComponent());
}

void PanelWrapper::addChildWrapper (ScriptPanel* child)
{
    auto* bp = getPanel();

    if (child == nullptr || bp == nullptr)
        return;

    // setUp and subComponentAdded can both name the same child, so a child that already has a
    // wrapper is skipped; a second one would show it twice.
    for (auto* w : childWrappers)
        if (w->getScriptComponent() == child)
            return;

    auto* w = childWrappers.add (new PanelWrapper (contentComponent, child));

    if (auto* widget = w->getComponent())
    {
        // Painted in the time of its own area, as the interface's own widgets are.
        ClippedWidgetPaint::apply (*widget);
        bp->addAndMakeVisible (widget);
        // addAndMakeVisible has just shown the widget whatever the script says; this call sets the
        // real visibility, or hands a modal popup to the overlay.
        w->applyValue (child->getValue());
    }
}

void PanelWrapper::subComponentAdded (ScriptComponent* child)
{
    auto* panel = getScriptPanel();
    auto* childPanel = dynamic_cast<ScriptPanel*> (child);

    // Only a child the panel still lists gets a widget.
    if (panel != nullptr && childPanel != nullptr && panel->getChildPanels().contains (child))
        addChildWrapper (childPanel);
}

void PanelWrapper::subComponentRemoved (ScriptComponent* child)
{
    // Runs backwards, so removing an entry does not shift those still to be visited. The widget
    // leaves its parent before remove deletes the wrapper that owns it.
    for (int i = childWrappers.size(); --i >= 0;)
    {
        auto* w = childWrappers.getUnchecked (i);

        if (w->getScriptComponent() != child)
            continue;

        if (auto* bp = getPanel(); bp != nullptr && w->getComponent() != nullptr)
            bp->removeChildComponent (w->getComponent());

        childWrappers.remove (i);
    }
}

void PanelWrapper::animationChanged()
{
    auto* bp = getPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    bp->animation = panel->getAnimation();
    bp->repaint();
}

void PanelWrapper::paintRoutineChanged()
{
    if (auto* bp = getPanel())
        if (auto* panel = getScriptPanel())
        {
            // The same test stands in applyProperty and applyAllProperties; a new reason to use
            // draw actions has to be added in all three.
            bp->usesDrawActions = panel->isUsingCustomPaintRoutine() || panel->isUsingClippedFixedImage();
            bp->repaint();
        }
}

void PanelWrapper::setShownAsPopup (bool isShown)
{
    auto* panel = getScriptPanel();

    if (panel == nullptr)
        return;

    if (! isShown)
    {
        panel->closeAsPopup();
        return;
    }

    // A panel already marked as shown is not shown a second time; it is only handed to its
    // content's popups again. The widget is not touched here: the popup-state listener from setUp
    // leads to applyValue, which shows or hides it.
    if (! panel->isShownAsPopup())
        panel->showAsPopup (true);
    else if (auto* c = panel->getOwningContent())
        c->addPanelPopup (panel, true);
}

BorderPanel* PanelWrapper::getPanel() const
{
    return dynamic_cast<BorderPanel*> (component.get());
}

void PanelWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    // A child panel's widget stays inside its parent's widget.
    if (isChild && propertyIndex == ScriptComponent::parentComponent)
        return;

    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* bp = getPanel();
    auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent());

    if (bp == nullptr || panel == nullptr)
        return;

    // Holds a number to 0 to 1000 and gives the caller's fallback for one that is not finite: a
    // border size of -2 becomes 0 and 1500 becomes 1000.
    auto finite = [] (const juce::var& value, float fallback)
    {
        const auto d = parser_text::toDouble (value);
        return std::isfinite (d) ? (float) juce::jlimit (0.0, 1000.0, d) : fallback;
    };

    switch (propertyIndex)
    {
        case ScriptComponent::min:
        case ScriptComponent::max:
        case ScriptPanel::stepSize: applyValueRange(); break;
        case ScriptComponent::itemColour: bp->colour1 = colourFromProperty (v); break;
        case ScriptComponent::itemColour2: bp->colour2 = colourFromProperty (v); break;
        case ScriptComponent::textColour: bp->borderColour = colourFromProperty (v); break;
        case ScriptComponent::tooltip: bp->setTooltip (v.toString()); break;
        case ScriptPanel::borderSize: bp->borderSize = finite (v, 0.0f); break;
        case ScriptPanel::borderRadius: bp->borderRadius = finite (v, 0.0f); break;
        case ScriptPanel::opaque: bp->setOpaque ((bool) v); break;
        case ScriptPanel::allowCallbacks: bp->setCallbackLevel (v.toString()); break;
        case ScriptPanel::popupMenuItems:
        {
            // Empty lines are dropped before the items are passed on, so item positions count only
            // lines with text: "A", an empty line and "B" give two items.
            auto items = juce::StringArray::fromLines (v.toString());
            items.removeEmptyStrings();
            bp->setPopupMenuItems (items);
            break;
        }
        case ScriptPanel::popupOnRightClick: bp->setUseRightClickForPopup ((bool) v); break;
        case ScriptPanel::popupMenuAlign: bp->setPopupMenuAlignment ((bool) v); break;
        case ScriptPanel::selectedPopupIndex: bp->setActivePopupItem ((int) finite (v, -1.0f)); break;
        case ScriptPanel::enableMidiLearn: bp->setMidiLearnEnabled ((bool) v); break;
        case ScriptPanel::holdIsRightClick: bp->setTouchEnabled ((bool) v); break;
        // The base has already resized the widget; what remains is to check again whether it still
        // fits the limit for buffering. Both this branch and the default skip the shared repaint
        // below.
        case ScriptComponent::width:
        case ScriptComponent::height: applyBuffering(); return;
        default: return;
    }

    bp->usesDrawActions = panel->isUsingCustomPaintRoutine() || panel->isUsingClippedFixedImage();
    bp->repaint();
}

bool PanelWrapper::isBufferedToImage() const
{
    auto* bp = getPanel();
    return bp != nullptr && ClippedWidgetPaint::isBufferedToImage (*bp);
}

void PanelWrapper::applyBuffering()
{
    auto* bp = getPanel();
    auto* content = getScriptComponent() != nullptr ? getScriptComponent()->getOwningContent() : nullptr;

    if (bp == nullptr || content == nullptr || ! wantsBufferedImage)
        return;

    const juce::Rectangle<int> area (content->getContentWidth(), content->getContentHeight());
    // A buffered panel may be as large as the interface but no larger. In an interface of 600 x
    // 400, a panel of 800 x 400 is reported and painted without a buffer; resized to 600 x 400 it
    // is buffered again. The setting is touched only when the answer changes, so an ordinary
    // resize keeps the buffer.
    const auto fits = bp->getWidth() <= area.getWidth() && bp->getHeight() <= area.getHeight();

    if (! fits)
        contentComponent.reportToConsoleOnce (bp->getName() + ".bufferToImage",
                                              bp->getName() + ": bufferToImage ignored while the panel (" + juce::String (bp->getWidth()) + " x "
                                                  + juce::String (bp->getHeight()) + ") is larger than the interface ("
                                                  + juce::String (area.getWidth()) + " x " + juce::String (area.getHeight()) + ")");

    if (fits != isBufferedToImage())
        ClippedWidgetPaint::setBufferedToImage (*bp, fits);
}

void PanelWrapper::applyValueRange()
{
    auto* bp = getPanel();
    auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent());

    if (bp == nullptr || panel == nullptr)
        return;

    const auto lo = parser_text::toDouble (panel->getPropertyValueAt (ScriptComponent::min));
    const auto hi = parser_text::toDouble (panel->getPropertyValueAt (ScriptComponent::max));
    // A step that is 0, negative or not finite is passed on as 0. When the limits themselves are
    // not usable, the panel keeps the range it had.
    const auto step = parser_text::toDouble (panel->getPropertyValueAt (ScriptPanel::stepSize));

    // Only a real range: min below max, all finite, a step that is not negative.
    if (std::isfinite (lo) && std::isfinite (hi) && lo < hi)
        bp->setRange ({ lo, hi, std::isfinite (step) && step > 0.0 ? step : 0.0, 1.0 });
}

void PanelWrapper::applyAllProperties()
{
    auto* bp = getPanel();
    auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent());

    if (bp == nullptr || panel == nullptr)
        return;

    bp->usesDrawActions = panel->isUsingCustomPaintRoutine() || panel->isUsingClippedFixedImage();
    bp->setJSONPopupData (panel->getPopupData(), panel->getPopupPosition());
    applyValueRange();
    // A disabled panel takes no clicks itself, but the second argument lets its child widgets go
    // on receiving them.
    bp->setInterceptsMouseClicks ((bool) panel->getPropertyValueAt (ScriptComponent::enabled), true);
    bp->setCallbackLevel (panel->getPropertyValueAt (ScriptPanel::allowCallbacks).toString());
    bp->repaint();
    contentComponent.repaint();
}

// A panel has no value display of its own, so the argument is ignored and the call settles where
// the widget is shown. A modal popup goes to the overlay, which is closed only when this wrapper
// is its current popup, so hiding one panel does not close another's. Other panels just follow
// their visibility in the component tree.
void PanelWrapper::applyValue (const juce::var&)
{
    auto* bp = getPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    auto& overlay = contentComponent.getModalOverlay();

    if (panel->isModalPopup())
    {
        if (panel->isVisibleInTree (true))
            overlay.show (this, bp);
        else if (overlay.getCurrentPopup() == this)
            overlay.close();

        return;
    }

    bp->setVisible (panel->isVisibleInTree (false));
    bp->repaint();
}

void PanelWrapper::applyCursor()
{
    juce::MouseCursor cursor;

    if (auto* bp = getPanel(); bp != nullptr && getInheritedMouseCursor (getScriptComponent(), cursor) && bp->getMouseCursor() != cursor)
    {
        // Set only when the cursor differs. JUCE would otherwise show the new one at the next
        // mouse move, so a visible panel asks for the update at once.
        bp->setMouseCursor (cursor);

        if (bp->isShowing())
            bp->updateMouseCursor();
    }
}

void PanelWrapper::boundsChanged (const juce::Rectangle<int>& newBounds)
{
    // Only the position of the drag goes back to the script panel; the size is not passed on.
    if (auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent()))
        panel->setDraggedPosition (newBounds.getX(), newBounds.getY());
}

void PanelWrapper::mouseCallback (const juce::var& mouseInformation)
{
    if (auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent()))
        panel->mouseCallback (mouseInformation);
}

void PanelWrapper::fileDropCallback (const juce::var& dropInformation)
{
    if (auto* panel = dynamic_cast<ScriptPanel*> (getScriptComponent()))
        panel->fileDropCallback (dropInformation);
}

// ==== Image ====================================================================

ImageWrapper::ImageWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    component = std::make_unique<ImageComponentWithMouseCallback>();
    initAllProperties();
}

ImageComponentWithMouseCallback* ImageWrapper::getImageComponent() const
{
    return dynamic_cast<ImageComponentWithMouseCallback*> (component.get());
}

void ImageWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    auto* ic = getImageComponent();
    auto* image = dynamic_cast<ScriptImage*> (getScriptComponent());

    if (ic == nullptr || image == nullptr)
        return;

    // Parsed once for the three numeric cases. Each has its own limits and its own result for
    // input that is not finite: alpha 0 to 1 gives 1, offset 0 to a million gives 0, and scale
    // from minImageScale to 100 gives 1.
    const auto d = parser_text::toDouble (v);

    switch (propertyIndex)
    {
        case ScriptImage::alpha: ic->setAlpha (std::isfinite (d) ? (float) juce::jlimit (0.0, 1.0, d) : 1.0f); break;
        case ScriptImage::offset: ic->setOffset (std::isfinite (d) ? (int) juce::jlimit (0.0, 1.0e6, d) : 0); break;
        case ScriptImage::scale: ic->setScale (std::isfinite (d) ? juce::jlimit (minImageScale, 100.0, d) : 1.0); break;
        case ScriptImage::allowCallbacks:
            ic->setCallbackLevel (v.toString());
            ic->setInterceptsMouseClicks (true, false);
            break;
        case ScriptImage::popupMenuItems: ic->setPopupMenuItems (image->getPopupMenuItems()); break;
        case ScriptImage::popupOnRightClick: ic->setUseRightClickForPopup ((bool) v); break;
        case ScriptImage::fileName:
        case ScriptImage::blendMode:
        case ScriptComponent::width:
        // A new size, file or blend mode makes the widget take the component's current image
        // again.
        case ScriptComponent::height: ic->setImage (image->getImage()); break;
        default: break;
    }
}

void ImageWrapper::applyAllProperties()
{
    if (auto* ic = getImageComponent())
        if (auto* image = dynamic_cast<ScriptImage*> (getScriptComponent()))
            ic->setImage (image->getImage());
}

PlaceholderWrapper::PlaceholderWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    component = std::make_unique<juce::Component> (getScriptComponent()->getName().toString());
    component->setInterceptsMouseClicks (false, true);
    initAllProperties();
}

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
