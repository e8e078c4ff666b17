/*
 * Builds a panel that edits MPE modulators: an on/off button, a list of connected modulators, and
 * a curve editor and plotter for the current one. Turning MPE on or off, connecting and
 * disconnecting are jobs handed to the kill-state handler for the sample loading thread; they work
 * on the controller's MPEData, not on the panel. The way back is mpeEnabledChanged, which just
 * sets flags that the notifier's timer turns into a rebuild. That rebuild clears the current
 * modulator, so code that wants one current must set it after the rebuild. Rows, menus and jobs
 * hold modulators weakly and test them before use.
 */
#include "frontend/panels/MPEPanel.h"
#include "tools/platform/OutsideData.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/widgets/QuComboBox.h"
#include "components/widgets/QuSlider.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "modules/modulators/MPEModulator.h"
#include "tools/platform/ClipboardText.h"

#include <cmath>
#include <regex>

namespace quor
{

namespace
{
FloatingTileContent* createMpePanel (FloatingTile* parent)
{
    return new MPEPanel (parent);
}

/** The alpha byte scaled, rounded and capped at 255; the RGB part stays. */
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // The limit comes before the cast, which would wrap otherwise: 255 * 1.05 rounds to 268 and
    // would end up as 12, nearly transparent. The cast also picks the byte overload of withAlpha;
    // the other one takes a float from 0 to 1.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c.getAlpha() * factor)));
}

// Replaces the alpha instead of scaling it, so the result does not depend on how opaque the
// configured colour is. The value must already lie in 0 to 255, as nothing limits it here; 0x0d
// gives about 5 percent.
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}

// Called from the panel's initialiser list, so it reaches the controller through the parent tile.
// The parent must be non-null and have a main controller; the jassert checks that in debug builds.
MPEData& mpeDataOf (FloatingTile* parent)
{
    auto* mc = parent != nullptr ? parent->getMainController() : nullptr;
    jassert (mc != nullptr);
    return mc->getMacroManager().getMidiControlAutomationHandler().getMPEData();
}

// Height of the strip getLayout cuts off when the tile shows its title. resized() places the
// enable button at y = 20, which is this height plus a 2 pixel margin, so the two have to change
// together.
constexpr int titleHeight = 18;
// The order matters: the row's combo box gives entry i the id i + 1 and ties it to the GestureCC
// attribute. The names are also icon keys, because drawComboBox asks the icon factory for a path
// by the box's text.
const char* const gestureNames[] = { "Press", "Slide", "Glide", "Stroke", "Lift" };
const char* const headerTitles[] = { "Target", "Gesture", "Mode", "Curve", "Intensity", "Smoothing", "Default", "Meter" };
// Must match the column widths in Row::resized, or the titles drift away from their controls. The
// eight add up to 710; whatever is left of the header becomes an untitled ninth cell above the
// delete button.
constexpr int headerWidths[] = { 100, 80, 100, 50, 100, 100, 100, 80 };

// Looks at the start of the text alone: digits followed by a dot. "48.abc" passes, "abc" and ".5"
// do not, and what follows the dot is not examined. The result just ticks or enables menu entries.
bool clipboardHoldsCurve()
{
    const auto text = outside_data::readClipboardText();
    return text.isNotEmpty() && std::regex_search (text.toStdString(), std::regex ("^[0-9]+\\.+"));
}
} // namespace

// ==== look-and-feel =========================================================

MPEPanel::LookAndFeel::LookAndFeel() : font (juce::Font (14.0f)) {}

// Paints in layers: the toggled fill, then the hover tint over it, then the icon, so hovering
// stays visible on a button that is switched on.
void MPEPanel::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool)
{
    const auto area = b.getLocalBounds().toFloat();

    if (b.getToggleState())
    {
        g.setColour (scaledAlpha (fillColour, 0.5f));
        g.fillRect (area);
    }

    if (over)
    {
        g.setColour (scaledAlpha (lineColour, 0.2f));
        g.fillRect (area);
    }

    // The add button in the list's last row shares this look-and-feel, so the name decides who
    // gets the power icon. Renaming the enable button would lose it. At the usual height of 28 the
    // icon is 20 by 20 at (4, 4); below a height of 8 the size is held at zero.
    if (b.getName() == "Enable MPE Mode")
    {
        auto p = Factory().createPath ("bypass");
        const float side = (float) b.getHeight() - 8.0f;
        PathFactory::fitPathInto (p, { 4.0f, 4.0f, juce::jmax (0.0f, side), juce::jmax (0.0f, side) });
        g.setColour (b.getToggleState() ? labelColour : scaledAlpha (labelColour, 0.4f));
        g.fillPath (p);
    }
}

void MPEPanel::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (labelColour);
    g.setFont (font);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

// Draws neither background nor arrow, just an icon found by the selected text. Gesture names have
// one; "Legato" and the other mode names give an empty path, so that box shows its text alone. In
// an 80 by 36 box the icon sits at (60, 12), 12 pixels square.
void MPEPanel::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    auto p = Factory().createPath (box.getText());

    if (p.isEmpty())
        return;

    PathFactory::fitPathInto (p, { (float) width - 20.0f, (float) (height - 12) / 2.0f, 12.0f, 12.0f });
    g.setColour (labelColour);
    g.fillPath (p);
}

void MPEPanel::LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const bool low = box.getHeight() < 20;
    // The label starts at 5 and is 25 narrower than the box, so it ends 20 pixels before the right
    // edge, exactly where drawComboBox starts the icon. Boxes lower than 20 get smaller vertical
    // margins to leave room for the text.
    label.setBounds (5, low ? 2 : 5, box.getWidth() - 25, box.getHeight() - (low ? 4 : 10));
    label.setFont (font);
    label.setColour (juce::Label::textColourId, labelColour);
}

juce::Rectangle<float> MPEPanel::LookAndFeel::getValueBar (const juce::Slider& s)
{
    const double min = s.getMinimum(), max = s.getMaximum();
    const double span = max - min;
    const float w = (float) s.getWidth();
    const float h = (float) s.getHeight();

    // An empty range would divide by zero below, and a non-finite value would give a rectangle
    // with non-finite edges. Both yield an empty bar.
    if (span <= 0.0 || ! std::isfinite (s.getValue()))
        return {};

    // A range that spans zero grows its bar from the middle. With -12 to 12 and a width of 102,
    // the value -6 gives p = 0.25 and a bar from 27 to 52; the value 6 gives p = 0.75 and a bar
    // from 52 to 77.
    if (min < 0.0 && max > 0.0)
    {
        const float p = (float) ((s.getValue() - min) / span);
        const float barWidth = w - 2.0f;
        return { barWidth * juce::jmin (p, 0.5f) + 2.0f, 2.0f, std::abs (0.5f - p) * barWidth, juce::jmax (0.0f, h - 4.0f) };
    }

    // One-sided ranges fill from the left and apply the slider's skew, so the bar follows the
    // slider's own mapping of value to position. With a skew of 0.5, a value a quarter of the way
    // up fills half the bar. The limit keeps pow away from a negative base.
    const float p = (float) std::pow (juce::jlimit (0.0, 1.0, (s.getValue() - min) / span), s.getSkewFactor());
    return { 2.0f, 2.0f, p * juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f) };
}

void MPEPanel::LookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                              const juce::Slider::SliderStyle, juce::Slider& s)
{
    g.setColour (lineColour);
    g.drawRect (0, 0, width, height, 1);

    const auto bar = getValueBar (s);
    g.setGradientFill (juce::ColourGradient (scaledAlpha (fillColour, 1.1f), 0.0f, 2.0f, scaledAlpha (fillColour, 0.9f), 0.0f,
                                             (float) height - 2.0f, false));
    g.fillRect (bar);

    // Disabled sliders show their bar without a number. That covers the meter, which is disabled
    // for good, and the intensity and smoothing sliders of a bypassed modulator.
    if (s.isEnabled())
    {
        g.setColour (labelColour);
        g.setFont (font);
        g.drawText (s.getTextFromValue (s.getValue()), s.getLocalBounds(), juce::Justification::centred, true);
    }
}

// ==== icons =================================================================

juce::Path MPEPanel::Factory::createPath (const juce::String& name)
{
    // Lookup goes through sanitiseId, which lets callers pass display names such as "Press" or
    // "Delete"; a name starting with "http" is compared as it is. The shapes are drawn in a unit
    // square and sized by the caller. An unknown name yields an empty path, which drawComboBox
    // relies on.
    const auto id = name.startsWith ("http") ? name : sanitiseId (name);
    juce::Path p;

    if (id == "delete")
    {
        p.addRectangle (0.0f, 0.1f, 1.0f, 0.1f);
        p.addRectangle (0.35f, 0.0f, 0.3f, 0.1f);
        p.addRectangle (0.1f, 0.25f, 0.8f, 0.75f);
    }
    else if (id == "bypass")
    {
        // JUCE measures these angles clockwise from the top, so the ring leaves a gap of 0.6
        // radians on either side of twelve o'clock, and the bar below drops through that gap to
        // the centre.
        p.addPieSegment (0.0f, 0.0f, 1.0f, 1.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, 0.7f);
        p.addRectangle (0.44f, 0.0f, 0.12f, 0.5f);
    }
    else if (id == "press")
    {
        p.addEllipse (0.2f, 0.45f, 0.6f, 0.55f);
        p.addArrow ({ 0.5f, 0.0f, 0.5f, 0.42f }, 0.12f, 0.35f, 0.2f);
    }
    else if (id == "slide")
    {
        p.addArrow ({ 0.5f, 1.0f, 0.5f, 0.0f }, 0.15f, 0.45f, 0.3f);
    }
    else if (id == "glide")
    {
        p.addArrow ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.15f, 0.45f, 0.3f);
    }
    else if (id == "stroke")
    {
        p.addArrow ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.15f, 0.45f, 0.3f);
    }
    else if (id == "lift")
    {
        p.addEllipse (0.2f, 0.0f, 0.6f, 0.55f);
        p.addArrow ({ 0.5f, 1.0f, 0.5f, 0.58f }, 0.12f, 0.35f, 0.2f);
    }

    return p;
}

// ==== rows ==================================================================

class MPEPanel::Model::Row : public juce::Component,
                             public juce::Button::Listener,
                             public Processor::OtherListener,
                             public juce::ComboBox::Listener,
                             public juce::Timer
{
public:
    // The 4 is the same number that reset, paste and disconnect pass to sendOtherChangeMessage;
    // the row listens for that change and rereads its controls in otherChange.
    Row (MPEModulator& m, MPEPanel& p) : OtherListener (m, 4), modulator (&m), panel (p)
    {
        // Clicks on the row's bare area fall through to the list, so listBoxItemClicked still
        // fires for selection and the context menu. The child controls keep receiving their own
        // clicks.
        setInterceptsMouseClicks (false, true);
        auto& laf = panel.getMpeLookAndFeel();

        gestureSelector = std::make_unique<QuComboBox> ("Gesture");
        for (int i = 0; i < 5; ++i)
            gestureSelector->addItem (gestureNames[i], i + 1);
        gestureSelector->attachToProcessor (&m, MPEModulator::GestureCC, "Gesture");

        // Ids 1 to 3 are the voice modes and 4 to 6 the same modes in bipolar form, present for
        // pan modulators alone. updateFromModulator and comboBoxChanged both rely on this offset
        // of 3.
        modeSelector.addItemList ({ "Polyphonic", "Legato", "Retrigger" }, 1);
        if (m.getMode() == Modulation::PanMode)
            modeSelector.addItemList ({ "Polyphonic Bipolar", "Legato Bipolar", "Retrigger Bipolar" }, 4);
        modeSelector.addListener (this);

        // Shows the same table the panel's large curve editor works on once this modulator is
        // current. The transparent background and line leave just the filled shape in the small
        // cell.
        curvePreview = std::make_unique<TableEditor> (nullptr, m.getGestureTable());
        curvePreview->setEnabled (false);
        curvePreview->setUseFlatDesign (true);
        curvePreview->setColour (TableEditor::bgColour, juce::Colours::transparentBlack);
        curvePreview->setColour (TableEditor::lineColour, juce::Colours::transparentBlack);
        curvePreview->setColour (TableEditor::fillColour, laf.fillColour);

        intensitySlider = std::make_unique<QuSlider> ("Intensity");
        smoothingSlider = std::make_unique<QuSlider> ("Smoothing");
        defaultSlider = std::make_unique<QuSlider> ("Default");

        const auto mode = m.getMode();
        // Intensity and default value share one unit, set by what the modulator drives: semitones
        // for pitch, a pan scale for pan, a percentage for the rest. Modes and ranges are set
        // before the sliders are attached, because a JUCE slider holds values to its current
        // range.
        for (auto* s : { intensitySlider.get(), defaultSlider.get() })
        {
            if (mode == Modulation::PitchMode)
            {
                s->setModeWithRange (QuSlider::Linear, -12.0, 12.0, 0.0, 0.01);
                s->setTextValueSuffix (" st.");
            }
            else
            {
                s->setMode (mode == Modulation::PanMode ? QuSlider::Pan : QuSlider::NormalizedPercentage);
            }
        }

        smoothingSlider->setModeWithRange (QuSlider::Time, 0.0, 2000.0, 200.0, 0.1);
        intensitySlider->attachToProcessor (&m, MPEModulator::SmoothedIntensity, "Intensity");
        smoothingSlider->attachToProcessor (&m, MPEModulator::SmoothingTime, "Smoothing");
        defaultSlider->attachToProcessor (&m, MPEModulator::DefaultValue, "Default");

        // Display only: being disabled, it ignores the mouse and is drawn without a number.
        // timerCallback feeds it.
        meter.setEnabled (false);
        meter.setName ("Meter");
        meter.setRange (0.0, 1.0, 0.01);

        // The casts give the list one element type; without them QuSlider and juce::Slider
        // pointers would mix and the loop's type could not be deduced.
        for (auto* s : { static_cast<juce::Slider*> (intensitySlider.get()), static_cast<juce::Slider*> (smoothingSlider.get()),
                         static_cast<juce::Slider*> (defaultSlider.get()), &meter })
        {
            s->setSliderStyle (juce::Slider::LinearBar);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        }

        juce::Path icon = Factory().createPath ("Delete");
        deleteButton.setShape (icon, false, true, false);
        deleteButton.addListener (this);

        for (auto* c : std::initializer_list<juce::Component*> { gestureSelector.get(), &modeSelector, curvePreview.get(), intensitySlider.get(),
                                                                 smoothingSlider.get(), defaultSlider.get(), &meter, &deleteButton })
        {
            c->setLookAndFeel (&laf);
            addAndMakeVisible (c);
        }

        // Runs last because it dereferences the selectors and sliders created above. The timer
        // then polls the meter about 20 times a second.
        updateFromModulator();
        startTimer (50);
    }

    ~Row() override
    {
        // The look-and-feel belongs to the panel. JUCE expects components to let go of one before
        // it is destroyed, so the children drop it here while they are still attached.
        for (int i = 0; i < getNumChildComponents(); ++i)
            getChildComponent (i)->setLookAndFeel (nullptr);
    }

    // Null once the modulator has been deleted, which can happen while the row is still on screen.
    // Callers have to test the result each time instead of keeping it.
    MPEModulator* getModulator() const { return dynamic_cast<MPEModulator*> (modulator.get()); }

    void updateFromModulator()
    {
        auto* m = getModulator();

        if (m == nullptr)
            return;

        // Values are read back without notification, so refreshing the controls does not write
        // them to the modulator again.
        gestureSelector->refreshFromAttribute (juce::dontSendNotification);
        intensitySlider->refreshFromAttribute (juce::dontSendNotification);
        smoothingSlider->refreshFromAttribute (juce::dontSendNotification);
        defaultSlider->refreshFromAttribute (juce::dontSendNotification);

        // Attribute 0 switches between polyphonic and mono, and attribute 1 picks retrigger or
        // legato within mono. Mono without retrigger gives id 2; on a bipolar pan modulator that
        // becomes 5. Other modulators never get the offset, since their box has no ids above 3.
        const bool mono = m->getAttribute (0) > 0.5f, retrigger = m->getAttribute (1) > 0.5f;
        int id = ! mono ? 1 : (retrigger ? 3 : 2);
        if (m->getMode() == Modulation::PanMode && m->isBipolar())
            id += 3;
        modeSelector.setSelectedId (id, juce::dontSendNotification);

        const bool on = ! m->isBypassed();
        gestureSelector->setEnabled (on);
        intensitySlider->setEnabled (on);
        smoothingSlider->setEnabled (on);
        repaint();
    }

    void otherChange (Processor*) override { updateFromModulator(); }

    // The modulator's display value is an atomic the audio thread writes.
    void timerCallback() override
    {
        if (auto* m = getModulator())
            meter.setValue (m->getDisplayValue(), juce::sendNotificationAsync);
    }

    void comboBoxChanged (juce::ComboBox* box) override
    {
        auto* m = getModulator();

        if (m == nullptr || box != &modeSelector)
            return;

        // Undoes the id scheme: 5 gives (5 - 1) % 3 = 1, legato, and being at least 4 it is
        // bipolar; 3 gives 2, retrigger, and unipolar.
        const int n = modeSelector.getSelectedId();
        const int voiceMode = (n - 1) % 3;

        if (m->getMode() != Modulation::GainMode)
            m->setBipolar (n >= 4);

        if (voiceMode == 0)
        {
            // Attribute 1 can keep its old value here, as updateFromModulator ignores it while
            // attribute 0 is off.
            m->setAttribute (0, 0.0f, dispatch::DispatchType::sync);
            return;
        }

        // Two attributes make up one choice, so the first is written silently and the second sends
        // the notification. Otherwise listeners could see mono combined with the previous
        // retrigger setting.
        m->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
        m->setAttribute (1, voiceMode == 2 ? 1.0f : 0.0f, dispatch::DispatchType::sync);
    }

    void buttonClicked (juce::Button*) override
    {
        if (auto* m = getModulator())
        {
            // Clearing the current modulator first detaches the plotter and the curve editor on
            // this thread, before the disconnect job is queued for the other one.
            panel.setCurrentModulator (nullptr);
            panel.disconnect (*m);
        }
    }

    bool keyPressed (const juce::KeyPress& k) override
    {
        // Plain up and down keys move the list selection even when a control inside the row has
        // the focus. Other keys are declined and travel on to the parents, which is how Escape
        // reaches the panel.
        if ((k == juce::KeyPress::upKey || k == juce::KeyPress::downKey) && ! k.getModifiers().isAnyModifierKeyDown())
            if (auto* l = findParentComponentOfClass<juce::ListBox>())
                return l->keyPressed (k);

        return false;
    }

    void paint (juce::Graphics& g) override
    {
        auto* m = getModulator();

        if (m == nullptr)
            return;

        auto& laf = panel.getMpeLookAndFeel();
        g.setColour (m->isBypassed() ? scaledAlpha (laf.labelColour, 0.4f) : laf.labelColour);
        g.setFont (laf.font);
        g.drawText (MPEData::getPrettyName (m->getId()), juce::Rectangle<int> (0, 0, juce::jmin (100, getWidth()), getHeight()),
                    juce::Justification::centred, true);
    }

    void resized() override
    {
        // Cuts the row from left to right with the widths in headerWidths; the first 100 pixels
        // stay free for the name drawn in paint. The delete button is a square at the right end of
        // what remains: a 760 by 36 row leaves 50 pixels, so the square is 36 wide at x = 724 and
        // the icon area inside it 20. Narrow rows shrink the last columns to nothing.
        auto area = getLocalBounds();
        area.removeFromLeft (juce::jmin (100, area.getWidth()));
        gestureSelector->setBounds (area.removeFromLeft (juce::jmin (80, area.getWidth())));

        const auto cell = [&] (juce::Component& c, int w)
        {
            c.setBounds (area.removeFromLeft (juce::jmin (w, area.getWidth())).reduced (2));
        };

        cell (modeSelector, 100);
        cell (*curvePreview, 50);
        cell (*intensitySlider, 100);
        cell (*smoothingSlider, 100);
        cell (*defaultSlider, 100);
        cell (meter, 80);
        const int d = juce::jmin (area.getWidth(), getHeight());
        deleteButton.setBounds (juce::Rectangle<int> (area.getRight() - d, 0, d, d).reduced (8));
    }

    juce::ComboBox& getModeSelector() noexcept { return modeSelector; }
    QuComboBox& getGestureSelector() noexcept { return *gestureSelector; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }

private:
    juce::WeakReference<Processor> modulator;
    MPEPanel& panel;
    std::unique_ptr<QuComboBox> gestureSelector;
    juce::ComboBox modeSelector;
    std::unique_ptr<TableEditor> curvePreview;
    std::unique_ptr<QuSlider> intensitySlider, smoothingSlider, defaultSlider;
    juce::Slider meter;
    juce::ShapeButton deleteButton { "Delete", juce::Colours::white, juce::Colours::white, juce::Colours::white };
};

// The extra row below the connected modulators, present as long as there is something left to
// connect. Its button opens a menu of the candidates and passes the chosen one to the panel.
class MPEPanel::Model::LastRow : public juce::Component,
                                 public juce::Button::Listener
{
public:
    explicit LastRow (MPEPanel& p) : panel (p)
    {
        addButton.setLookAndFeel (&panel.getMpeLookAndFeel());
        addButton.addListener (this);
        addAndMakeVisible (addButton);
    }

    ~LastRow() override { addButton.setLookAndFeel (nullptr); }

    void resized() override { addButton.setBounds (getLocalBounds()); }

    void buttonClicked (juce::Button*) override
    {
        auto& data = panel.getData();
        // The menu shows the list fetched with true, while the choice is looked up in the one
        // fetched with false. Item i + 1 stands for entry i, so both lists must have the same
        // order.
        const auto names = data.getUnconnectedModulatorIds (true);
        juce::PopupMenu m;
        m.setLookAndFeel (&panel.getMpeLookAndFeel());

        for (int i = 0; i < names.size(); ++i)
            m.addItem (i + 1, names[i]);

        const int result = panel.runMenu (m, &addButton);
        // Fetched after the menu closes, because the set may have changed while it was open. The
        // result is therefore checked against this list; 0 means the menu was dismissed.
        const auto ids = data.getUnconnectedModulatorIds (false);

        if (result <= 0 || result > ids.size())
            return;

        if (auto* target = dynamic_cast<MPEModulator*> (data.findModulator (ids[result - 1])))
            panel.connect (*target);
    }

    juce::TextButton& getButton() noexcept { return addButton; }

private:
    MPEPanel& panel;
    juce::TextButton addButton { "Add MPE Modulation" };
};

// ==== model =================================================================

int MPEPanel::Model::getNumRows()
{
    // Three connected modulators and at least one unconnected make four rows, with the add button
    // at index 3. With nothing left to connect there are three.
    return connected.size() + (unconnected.isEmpty() ? 0 : 1);
}

void MPEPanel::Model::paintListBoxItem (int, juce::Graphics& g, int, int, bool selected)
{
    if (selected)
        g.fillAll (withAlphaByte (panel.getMpeLookAndFeel().fillColour, 0x0d));
}

juce::Component* MPEPanel::Model::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list hands over ownership of the old component and takes ownership of the returned one.
    // A Row is tied to its modulator at construction, so it is rebuilt rather than reused for
    // whatever modulator now has this index. A modulator that has been deleted leaves the row
    // without a component.
    delete existing;

    if (row == connected.size() && ! unconnected.isEmpty())
        return new LastRow (panel);

    if (juce::isPositiveAndBelow (row, connected.size()))
        if (auto* m = dynamic_cast<MPEModulator*> (connected.getReference (row).get()))
            return new Row (*m, panel);

    return nullptr;
}

void MPEPanel::Model::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* m = juce::isPositiveAndBelow (row, connected.size()) ? dynamic_cast<MPEModulator*> (connected.getReference (row).get()) : nullptr;

    if (m == nullptr)
        return;

    if (! e.mods.isPopupMenu())
    {
        panel.setCurrentModulator (m);
        return;
    }

    // The clipboard is examined before the menu opens: its content enables the matching paste
    // entry and ticks the matching copy entry. The XML is parsed here just to see whether it is
    // XML; pasteValues parses it again and checks what it holds.
    const bool curve = clipboardHoldsCurve();
    std::unique_ptr<juce::XmlElement> clipboardXml;
    const bool xml = outside_data::parseXml (outside_data::readClipboardText(), outside_data::defaultXmlLimits, clipboardXml).wasOk();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&panel.getMpeLookAndFeel());
    menu.addItem (1, "Reset");
    menu.addSeparator();
    menu.addItem (2, "Copy Curve Data", true, curve);
    menu.addItem (3, "Paste Curve Data", curve);
    menu.addSeparator();
    menu.addItem (4, "Copy MPE values", true, xml);
    menu.addItem (5, "Paste values from clipboard", xml);

    // The menu runs a message loop, so the modulator can be deleted while it is open. It is looked
    // up again before the chosen action runs.
    juce::WeakReference<Processor> weak (m);
    const int result = panel.runMenu (menu, &panel.getList());

    if (auto* still = dynamic_cast<MPEModulator*> (weak.get()))
    {
        switch (result)
        {
            case 1: panel.resetModulator (*still); break;
            case 2: panel.copyCurve (*still); break;
            case 3: panel.pasteCurve (*still); break;
            case 4: panel.copyValues (*still); break;
            case 5: panel.pasteValues (*still); break;
            default: break;
        }
    }
}

// On the add row the index equals connected.size(), so nothing is disconnected and just the
// current modulator is cleared.
void MPEPanel::Model::deleteKeyPressed (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, connected.size()))
        if (auto* m = dynamic_cast<MPEModulator*> (connected.getReference (lastRowSelected).get()))
            panel.disconnect (*m);

    panel.setCurrentModulator (nullptr);
}

// ==== notifier ==============================================================

void MPEPanel::Notifier::timerCallback()
{
    if (dirty.load())
        refreshNow();
}

void MPEPanel::Notifier::refreshNow()
{
    // Cleared before the work starts, so a change that arrives during the refresh sets the flag
    // again and is picked up on the next tick. Clearing it at the end would lose that change.
    dirty = false;
    // Without notification, or showing the state would trigger buttonClicked and send it back to
    // the data. It comes before the layout, since resized() and getHeaderMessage read the toggle
    // state.
    panel.enableButton.setToggleState (enabled.load(), juce::dontSendNotification);
    panel.setCurrentModulator (nullptr);
    panel.list.deselectAllRows();
    panel.refreshList();
    panel.repaint();
    // Needed in its own right: setCurrentModulator returns early when nothing was current, and
    // then the list would not be shown or hidden to match the new toggle state.
    panel.resized();
}

// ==== panel =================================================================

MPEPanel::MPEPanel (FloatingTile* parent) : FloatingTileContent (parent), data (mpeDataOf (parent)), model (*this, data)
{
    enableButton.setLookAndFeel (&laf);
    enableButton.setClickingTogglesState (true);
    enableButton.addListener (this);
    addAndMakeVisible (enableButton);

    list.setModel (&model);
    list.setRowHeight (36);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setWantsKeyboardFocus (true);
    setWantsKeyboardFocus (true);

    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0x80ffffff));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x1affffff));

    // Added hidden; resized() decides on visibility from the enable button and the current
    // modulator.
    addChildComponent (curveEditor);
    addChildComponent (list);
    updateColours();
    // refreshNow copies this flag to the button, so it has to be set first. The direct refresh
    // fills the list at once instead of waiting for the timer.
    notifier.enabled = data.isEnabled();
    data.addListener (this);
    notifier.refreshNow();
}

MPEPanel::~MPEPanel()
{
    // Incoming changes and the timer are stopped first, as both lead to the members taken down
    // below. The list then drops its model and the button its look-and-feel while these still
    // exist.
    data.removeListener (this);
    notifier.stopTimer();
    plotter = nullptr;
    list.setModel (nullptr);
    enableButton.setLookAndFeel (nullptr);
}

void MPEPanel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createMpePanel);
}

int MPEPanel::fromDynamicObject (const juce::var& object)
{
    // The base runs first, so the colours and font read below are the ones just loaded. The row
    // height follows the font: 14 * 2.2 = 30.8, rounded to 31, and never less than 1.
    const int n = FloatingTileContent::fromDynamicObject (object);
    laf.backColour = getColour (ColourHolder::bgColour);
    laf.labelColour = getColour (ColourHolder::textColour);
    laf.fillColour = getColour (ColourHolder::itemColour2);
    laf.lineColour = getColour (ColourHolder::itemColour1);
    laf.font = getFont();
    list.setRowHeight (juce::jmax (1, juce::roundToInt (laf.font.getHeight() * 2.2f)));
    updateColours();
    return n;
}

// Covers the parts that live as long as the panel. The plotter is created anew for each current
// modulator and gets its colours in setCurrentModulator.
void MPEPanel::updateColours()
{
    curveEditor.setUseFlatDesign (true);
    curveEditor.setColour (TableEditor::bgColour, withAlphaByte (laf.fillColour, 0x0d));
    curveEditor.setColour (TableEditor::lineColour, laf.lineColour);
    curveEditor.setColour (TableEditor::fillColour, laf.fillColour);
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, laf.fillColour);
}

void MPEPanel::mpeEnabledChanged (bool isEnabled)
{
    // May arrive from the loading thread, so no component is touched here. The state is stored
    // before the dirty flag; a timer tick that sees the flag then also sees the new state.
    notifier.enabled = isEnabled;
    notifier.dirty = true;
}

void MPEPanel::refreshList()
{
    // Both arrays must be updated before updateContent, which asks the model for its row count and
    // components and reads them there.
    model.connected = data.getConnectedProcessors();
    model.unconnected = data.getUnconnectedModulatorIds (false);
    list.updateContent();
    list.repaint();
}

MPEModulator* MPEPanel::getCurrentModulator() const
{
    return dynamic_cast<MPEModulator*> (currentModulator.get());
}

void MPEPanel::setCurrentModulator (MPEModulator* m)
{
    if (getCurrentModulator() == m)
        return;

    // The old modulator lets go of the plotter before it is destroyed, so it is not left with a
    // dangling pointer.
    if (auto* old = getCurrentModulator(); old != nullptr && plotter != nullptr)
        old->setPlotter (nullptr);

    plotter = nullptr;
    currentModulator = m;

    if (m != nullptr)
    {
        curveEditor.setEditedTable (m->getGestureTable());
        plotter = std::make_unique<Plotter> (getMainController()->getGlobalUIUpdater());
        addAndMakeVisible (*plotter);
        m->setPlotter (plotter.get());
        plotter->setFont (laf.font);
        plotter->setColour (Plotter::plotterTextColour, laf.labelColour);
        plotter->setColour (Plotter::upperFillColour, scaledAlpha (laf.fillColour, 1.05f));
        plotter->setColour (Plotter::lowerFillColour, laf.fillColour);
        plotter->setColour (Plotter::plotterBackgroundColour, withAlphaByte (laf.fillColour, 0x0d));
        curveEditor.setColour (TableEditor::bgColour, withAlphaByte (laf.fillColour, 0x0d));
    }
    else
    {
        // Detaches the editor from the old table, whose modulator may be about to be disconnected
        // or deleted.
        curveEditor.setEditedTable (nullptr);
    }

    // Bounds and visibility of the editor and plotter depend on whether a modulator is current, so
    // changing it needs a new layout as well as a repaint.
    repaint();
    resized();
}

// An empty result tells paint to draw the column titles instead. The disabled message takes
// precedence over the one for an empty list.
juce::String MPEPanel::getHeaderMessage() const
{
    if (! enableButton.getToggleState())
        return "MPE is disabled";

    return model.connected.isEmpty() ? "No Active Modulations" : juce::String();
}

// Shared by resized and paint so that titles and controls line up. With a title and a height of
// 400, 18 and 32 come off the top and 350 remain. The upper 175 hold a gap of 30, the header of 30
// and the list of 115; the lower 175 hold labels of 30 and the editor of 145. A folded tile gets
// empty rectangles.
MPEPanel::Layout MPEPanel::getLayout() const
{
    Layout l;
    auto* tile = getParentTile();

    if (tile != nullptr && tile->isFolded())
        return l;

    auto area = getLocalBounds();

    if (tile != nullptr && tile->showTitle())
        area.removeFromTop (titleHeight);

    l.top = area.removeFromTop (juce::jmin (32, area.getHeight()));
    auto upper = area.removeFromTop (area.getHeight() / 2);
    upper.removeFromTop (juce::jmin (30, upper.getHeight()));
    l.header = upper.removeFromTop (juce::jmin (30, upper.getHeight()));
    l.listArea = upper;
    l.labels = area.removeFromTop (juce::jmin (30, area.getHeight()));
    l.editor = area;
    return l;
}

void MPEPanel::resized()
{
    auto* tile = getParentTile();
    const int y = tile != nullptr && tile->showTitle() ? 20 : 2;
    enableButton.setBounds (2, y, getWidth() - 4, juce::jmin (getHeight(), 32) - 4);

    const bool on = enableButton.getToggleState();
    list.setVisible (on);
    curveEditor.setVisible (on && getCurrentModulator() != nullptr);

    if (plotter != nullptr)
        plotter->setVisible (on);

    // With MPE off the list, editor and plotter are hidden, so their old bounds can stay until the
    // next layout with it on.
    if (! on)
        return;

    const auto l = getLayout();
    list.setBounds (l.listArea.reduced (2));

    if (getCurrentModulator() != nullptr)
    {
        // The curve editor takes the left half and the plotter the right, matching the "Curve" and
        // "Plot" labels in paint. A width of 300 gives each 150, or 146 after the margins.
        auto editor = l.editor;
        const auto left = editor.removeFromLeft (editor.getWidth() / 2);
        curveEditor.setBounds (left.reduced (2).withWidth (juce::jmax (0, left.getWidth() - 4)));

        if (plotter != nullptr)
            plotter->setBounds (editor.reduced (2).withWidth (juce::jmax (0, editor.getWidth() - 4)));
    }
}

void MPEPanel::paint (juce::Graphics& g)
{
    const auto l = getLayout();
    g.setFont (laf.font);
    const auto message = getHeaderMessage();

    if (message.isEmpty())
    {
        auto header = l.header;

        // Eight titled cells plus one for the remaining width, which is filled but has no text.
        for (int i = 0; i < 9; ++i)
        {
            const auto cell = i < 8 ? header.removeFromLeft (juce::jmin (headerWidths[i], header.getWidth())) : header;
            g.setColour (withAlphaByte (laf.fillColour, 0x1a));
            g.fillRect (cell.reduced (1));

            if (i < 8)
            {
                g.setColour (laf.labelColour);
                g.drawText (headerTitles[i], cell, juce::Justification::centred, true);
            }
        }
    }
    else
    {
        g.setColour (scaledAlpha (laf.labelColour, 0.4f));
        g.drawText (message, l.header, juce::Justification::centred, true);
    }

    if (getCurrentModulator() != nullptr)
    {
        const int half = getWidth() / 2;
        auto labels = l.labels;
        g.setColour (laf.labelColour);
        g.drawText ("Curve", labels.removeFromLeft (juce::jmin (half, labels.getWidth())), juce::Justification::centred);
        g.drawText ("Plot", labels.removeFromLeft (juce::jmin (half, labels.getWidth())), juce::Justification::centred);
    }
}

bool MPEPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape drops the selection and is consumed; any other key, or Escape with a modifier, is
    // left to the parents.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        setCurrentModulator (nullptr);
        list.deselectAllRows();
        return true;
    }

    return false;
}

void MPEPanel::buttonClicked (juce::Button* b)
{
    if (b != &enableButton)
        return;

    // The state is read here and captured by value, since the job runs later on another thread.
    // The job captures the MPEData and not the panel, so it does not depend on the panel staying
    // open.
    const bool on = enableButton.getToggleState();
    auto* mc = getMainController();
    juce::WeakReference<MPEPanel> self (this);
    auto& d = data;
    mc->getKillStateHandler().runOnThreadWhenSilent (mc->getMainSynthChain(), [&d, on] (Dispatchable*)
    {
        d.setEnabled (on);
        return Dispatchable::Status::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void MPEPanel::connect (MPEModulator& m)
{
    auto* mc = getMainController();
    // The job may run after the modulator has been deleted, so it gets a weak reference and does
    // nothing when that is empty.
    juce::WeakReference<Processor> weak (&m);
    auto& d = data;
    mc->getKillStateHandler().runOnThreadWhenSilent (mc->getMainSynthChain(), [&d, weak] (Dispatchable*)
    {
        if (auto* target = dynamic_cast<MPEModulator*> (weak.get()))
            d.connectModulator (target);

        return Dispatchable::Status::OK;
    }, KillStateHandler::SampleLoadingThread);

    // Once connected, the new row is made current and selected.
    juce::Component::SafePointer<juce::ListBox> safeList (&list);
    // Gives the job a moment before the list is rebuilt. The callback finds the panel through the
    // list's safe pointer, so closing the panel in the meantime ends it early.
    juce::Timer::callAfterDelay (51, [safeList, weak]
    {
        auto* l = safeList.getComponent();
        auto* target = dynamic_cast<MPEModulator*> (weak.get());
        auto* p = l != nullptr ? l->findParentComponentOfClass<MPEPanel>() : nullptr;

        if (p == nullptr || target == nullptr)
            return;

        // The order counts: refreshNow clears the current modulator and reloads the list, so the
        // new one is made current afterwards. The selection goes to the last connected row, index
        // 3 of 4, and not to the add row behind it.
        p->notifier.refreshNow();
        p->setCurrentModulator (target);
        l->selectRow (p->model.connected.size() - 1);
        l->scrollToEnsureRowIsOnscreen (p->model.connected.size() - 1);
    });
}

void MPEPanel::disconnect (MPEModulator& m)
{
    auto* mc = getMainController();
    juce::WeakReference<Processor> weak (&m);
    auto& d = data;
    mc->getKillStateHandler().runOnThreadWhenSilent (mc->getMainSynthChain(), [&d, weak] (Dispatchable*)
    {
        if (auto* target = dynamic_cast<MPEModulator*> (weak.get()))
        {
            // The change message goes out from the same job after the disconnect, so listeners
            // hear of it once it is done.
            d.disconnectModulator (target);
            target->sendOtherChangeMessage (4, dispatch::DispatchType::async);
        }

        return Dispatchable::Status::OK;
    }, KillStateHandler::SampleLoadingThread);
}

int MPEPanel::runMenu (juce::PopupMenu& m, juce::Component* target)
{
    // When menuRunner is set it answers in place of the on-screen menu. Either way the call
    // returns the chosen item id, with 0 for no choice.
    if (menuRunner)
        return menuRunner (m, target);

    return m.showMenu (juce::PopupMenu::Options().withTargetComponent (target));
}

void MPEPanel::resetModulator (MPEModulator& m)
{
    m.resetToDefaultSettings();
    m.sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

void MPEPanel::copyCurve (MPEModulator& m)
{
    if (auto* t = m.getGestureTable())
        juce::SystemClipboard::copyTextToClipboard (t->exportData());
}

void MPEPanel::pasteCurve (MPEModulator& m)
{
    if (auto* t = m.getGestureTable())
        t->fromBase64String (outside_data::readClipboardText());

    m.sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

void MPEPanel::copyValues (MPEModulator& m)
{
    // Copies the modulator's complete saved state, in the form pasteValues expects to read back.
    if (auto xml = m.saveToValueTree().createXml())
        juce::SystemClipboard::copyTextToClipboard (xml->toString ([] { juce::XmlElement::TextFormat f; f.customEncoding = "UTF-8"; return f; }()));
}

void MPEPanel::pasteValues (MPEModulator& m)
{
    // The clipboard holds whatever another program put there.
    juce::ValueTree tree;
    const auto read = outside_data::parseXmlTree (outside_data::readClipboardText(), outside_data::defaultXmlLimits, tree);

    // Text that does not parse, a tree of another type or one without an ID is turned down with a
    // message before the modulator is touched.
    if (read.failed() || ! tree.hasType ("Processor") || ! tree.hasProperty ("ID"))
    {
        PresetHandler::showMessageWindow ("No Valid Data", "The clipboard contains no valid MPE data.");
        return;
    }

    // The copied tree carries the ID of the modulator it came from. Replacing it lets the target
    // take over the values under its own ID; otherwise two modulators could end up with the same
    // one.
    tree.setProperty ("ID", m.getId(), nullptr);
    m.loadFromValueTree (tree);
    m.sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

} // namespace quor
