/*
 * Implements the small editors shown in the bodies of conversion and control nodes. Each factory
 * turns an untyped node pointer into the logic object, and the editor is built even when that
 * fails, so the code that reads the object checks for null first. Node parameters, ranges and
 * colours come from the enclosing node box at the time of use, because an editor has no parent
 * while it is constructed. Most of the code only reads node state; the exceptions are the
 * conversion editor, which stores a new parameter range when the mode changes, and the MIDI
 * editor, which updates the network's error registry.
 */
#include "ValueEditors.h"

#include "components/node_graph/NodeComponent.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkErrorRegistry.h"
#include "node_network/core/Parameter.h"
#include "nodeflow/nodes/control/ValueCurves.h"

#include <cmath>

namespace nodeflow
{
namespace
{
// Gives null while the component is outside a node box, which includes the whole of its
// constructor, so callers must check the result.
NodeBase* nodeOfBox (const juce::Component& c)
{
    auto* box = c.findParentComponentOfClass<NodeComponent>();
    return box != nullptr ? box->getNode() : nullptr;
}

/** The enclosing node box's colour, or `fallback` when it has none (transparent black);
    `withoutBox` outside a box. */
juce::Colour nodeColourOr (const juce::Component& c, juce::Colour fallback, juce::Colour withoutBox)
{
    auto* box = c.findParentComponentOfClass<NodeComponent>();

    if (box == nullptr)
        return withoutBox;

    const auto colour = box->getHeader().colour;
    return colour.getARGB() == 0 ? fallback : colour;
}

juce::uint8 toAlphaByte (float a) noexcept
{
    // The negated comparison also sends NaN to 0, which a plain a <= 0 test would let through to
    // the rounding. An alpha of 0.2 gives 51.
    if (! (a > 0.0f))
        return 0;

    return a >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (a * 255.0f);
}
} // namespace
} // namespace nodeflow

namespace nodeflow::conversion_logic
{

dynamic_editor::dynamic_editor (dynamic* object, quor::PooledUIUpdater* updater)
    : control::dragger_editor<dynamic> (object, updater)
{
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);
    setSize (128, 82);
}

juce::Component* dynamic_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    using ConverterNode = control::converter<parameter::dynamic_base_holder, dynamic>;
    // The address must be that of a mothernode for the static cast to hold. The dynamic cast then
    // confirms the exact converter type before its logic member is taken.
    auto* node = object != nullptr ? dynamic_cast<ConverterNode*> (static_cast<mothernode*> (object)) : nullptr;
    return new dynamic_editor (node != nullptr ? &node->obj : nullptr, updater);
}

// Writes whole numbers with a bare trailing dot, 20 as "20.", and trims others from ten decimals,
// 0.25 from "0.2500000000" to "0.25". The 1.0e15 limit keeps the integer cast exact, and text with
// an exponent is left alone because its trailing zeros carry value.
juce::String dynamic_editor::toCodeValue (double v)
{
    if (! std::isfinite (v))
        return juce::String (v);

    if (v == std::floor (v) && std::abs (v) < 1.0e15)
        return juce::String ((juce::int64) v) + ".";

    auto s = juce::String (v, 10);

    if (s.containsChar ('.') && ! s.containsChar ('e'))
        s = s.trimCharactersAtEnd ("0");

    return s;
}

// The mode is the index into the logic's list of mode names, so this table must keep that order,
// as must the range table below. A name that is not found arrives as -1 and yields two empty
// units.
std::pair<juce::String, juce::String> dynamic_editor::getUnits (int mode)
{
    static const std::pair<const char*, const char*> units[] = {
        { "ms", "Hz" }, { "Hz", "ms" }, { "Hz", "smp" }, { "ms", " smp" }, { "smp", "ms" }, { "ms", "BPM" }, { "", "st" },
        { "st", "" }, { "", "ct" }, { "ct", "" }, { "", "Hz" }, { "Hz", "" }, { "", "dB" }, { "dB", "" },
    };

    if (mode < 0 || mode >= (int) std::size (units))
        return {};

    return { units[mode].first, units[mode].second };
}

// Leaves r untouched and returns false for an index outside the table. NaN in the last column
// marks a linear range and has to be tested with isnan, since it never compares equal to itself.
bool dynamic_editor::getRangeForMode (int mode, InvertibleParameterRange& r)
{
    struct Row { double start, end, interval, centre; };
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    static const Row rows[] = {
        { 0, 1000, 1, none },     { 20, 20000, 0.1, 1000 }, { 20, 20000, 0.1, 1000 }, { 0, 1000, 1, none }, { 0, 44100, 1, none },
        { 0, 2000, 1, none },     { 0.5, 2, 0, 1 },         { -12, 12, 1, none },     { 0.5, 2, 0, 1 },     { -100, 100, 0, none },
        { 0, 127, 1, none },      { 0, 20000, 0, none },    { 0, 1, 0, none },        { -100, 0, 0.1, -12 },
    };

    if (mode < 0 || mode >= (int) std::size (rows))
        return false;

    const auto& row = rows[mode];
    r = InvertibleParameterRange (row.start, row.end, row.interval);

    if (! std::isnan (row.centre))
    {
        r.rng.symmetricSkew = false;
        // This skew puts the centre value at the middle of the control. For 20 to 20000 with
        // centre 1000 the proportion is 980 / 19980 = 0.049, so the skew is about 0.23, and 0.049
        // to that power is 0.5.
        r.rng.skew = std::log (0.5) / std::log ((row.centre - row.start) / (row.end - row.start));
    }

    r.updateIdentity();
    return true;
}

juce::String dynamic_editor::getConversionText() const
{
    auto* node = nodeOfBox (*this);
    auto* logic = getObject();

    if (node == nullptr || logic == nullptr || node->getNumParameters() == 0)
        return {};

    const auto x = node->getParameterFromIndex (0)->getValue();
    const auto y = logic->getValue (x);
    // The units follow the text selected in the box, so an input of 20 in mode 1 starts the text
    // with "20.Hz -> ".
    const auto units = getUnits (logic->mode.getModeNames().indexOf (modeBox.getText()));
    return toCodeValue (x) + units.first + " -> " + toCodeValue (y) + units.second;
}

void dynamic_editor::setRangeForMode (int mode)
{
    InvertibleParameterRange r;
    auto* node = nodeOfBox (*this);

    if (node == nullptr || node->getNumParameters() == 0 || ! getRangeForMode (mode, r))
        return;

    // A new transaction keeps the range change apart from earlier edits, so one undo step takes
    // back all its properties together.
    auto* um = node->getUndoManager();

    if (um != nullptr)
        um->beginNewTransaction();

    auto tree = node->getParameterFromIndex (0)->getTreeWithValue();
    InvertibleParameterRange::storeInTree (r, tree, um);
}

void dynamic_editor::comboBoxChanged (juce::ComboBox*)
{
    if (auto* logic = getObject())
        setRangeForMode (logic->mode.getModeNames().indexOf (modeBox.getText()));
}

void dynamic_editor::timerCallback()
{
    // The mode box needs a node, which may not be reachable until the editor has been placed in
    // its box. The set-up is therefore tried again on each tick until it succeeds.
    if (! modeBox.isInitialised())
    {
        auto* node = dragger.getSourceNode();

        if (node == nullptr)
            node = nodeOfBox (*this);

        if (node != nullptr)
            modeBox.initModes (getModeNames(), node);
    }

    repaint();
}

void dynamic_editor::resized()
{
    // At 128 x 82 the mode box takes 24 pixels, the drag handle 28 and the text the 30 between
    // them. When height runs short, the mode box is served first and the text last.
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    textArea = b.toFloat();
}

void dynamic_editor::paint (juce::Graphics& g)
{
    const auto text = getConversionText();

    if (text.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font (14.0f));
    g.drawText (text, textArea, juce::Justification::centred, true);
}

} // namespace nodeflow::conversion_logic

namespace nodeflow::control
{

//==============================================================================
blend_editor::blend_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : dragger_editor<ObjectType> (object, updater)
{
    setSize (256, 50);
}

juce::Component* blend_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new blend_editor (findLogicBase<ObjectType> (object), updater);
}

void blend_editor::resized()
{
    const auto w = getWidth();
    // The handle is centred in the left third: at 256 x 50 it sits at x 26, y 9.
    dragger.setBounds ((juce::jmin (w, w / 3) - 32) / 2, (getHeight() - 32) / 2, 32, 32);
}

juce::Rectangle<float> blend_editor::getBarArea() const noexcept
{
    const auto w = getWidth();
    // The bar lies in the right two thirds with 40 pixels free on both sides. At 256 x 50, d is
    // 170, so the bar starts at x 126 and measures 90 x 20.
    const auto d = juce::jmin (w, 2 * w / 3);
    return { (float) (w - d + 40), 15.0f, (float) juce::jmax (0, d - 80), (float) juce::jmax (0, getHeight() - 30) };
}

juce::Rectangle<float> blend_editor::getThumbArea() const noexcept
{
    const auto bar = getBarArea();
    const auto iw = juce::jmax (0.0f, bar.getWidth() - 8.0f);
    const auto ih = juce::jmax (0.0f, bar.getHeight() - 8.0f);
    // Alpha is clamped for the position only. With the 90 x 20 bar the thumb is 12 wide and
    // travels 70 pixels: alpha 0 puts it at x 130, 0.5 at 165 and 1 at 200.
    const auto a = std::isfinite (lastData.alpha) ? (float) juce::jlimit (0.0, 1.0, lastData.alpha) : 0.0f;
    return { bar.getX() + 4.0f + a * (iw - ih), 19.0f, ih, ih };
}

juce::String blend_editor::getValueText() const
{
    // Linear mix with the unclamped alpha: values 0 and 10 at alpha 0.25 give "2.50", and at 1.5
    // give "15.00" while the thumb rests at its end.
    const auto v = (1.0 - lastData.alpha) * lastData.value1 + lastData.alpha * lastData.value2;
    return juce::String (v, 2);
}

void blend_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto c = o->getUIData();

    // Only the three drawn numbers are compared, so a change in the pending flag alone causes no
    // repaint.
    if (c.alpha == lastData.alpha && c.value1 == lastData.value1 && c.value2 == lastData.value2)
        return;

    lastData = c;
    repaint();
}

void blend_editor::paint (juce::Graphics& g)
{
    const auto bar = getBarArea();
    const auto corner = bar.getHeight() / 2.0f;
    g.setColour (juce::Colour (control_editor_painting::boxColour));
    g.fillRoundedRectangle (bar, corner);
    g.setColour (juce::Colour (control_editor_painting::boxOutline));
    g.drawRoundedRectangle (bar.translated (0.5f, 0.5f).withSize (juce::jmax (0.0f, bar.getWidth() - 1.0f), juce::jmax (0.0f, bar.getHeight() - 1.0f)), corner, 1.0f);

    // Outside a node box the colour is fully transparent, so neither the thumb nor the value text
    // is visible there.
    const auto colour = nodeColourOr (*this, juce::Colours::white, juce::Colour());
    g.setColour (colour);
    g.fillEllipse (getThumbArea());

    const auto iw = juce::jmax (0.0f, bar.getWidth() - 8.0f), ih = juce::jmax (0.0f, bar.getHeight() - 8.0f);
    g.setFont (juce::Font (14.0f));
    g.drawText (getValueText(), juce::Rectangle<float> (bar.getX() + 4.0f, 39.0f, iw, ih), juce::Justification::centred, true);
    lastData.pending = false;
}

//==============================================================================
template <typename LogicType>
pma_editor<LogicType>::pma_editor (ObjectType* o, quor::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater),
      object (o)
{
    setSize (300, 120);
}

template <typename LogicType>
juce::Component* pma_editor<LogicType>::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new pma_editor (findLogicBase<ObjectType> (object), updater);
}

// Derives the decimals from the step size: 0.001 gives 3 and 0.01 gives 2, while 1 or more still
// gives one decimal. A zero, negative or non-finite interval also falls back to 1, which keeps it
// out of the logarithm.
template <typename LogicType>
int pma_editor<LogicType>::getNumDecimals (double interval)
{
    if (! (interval > 0.0) || ! std::isfinite (interval))
        return 1;

    return juce::jmax (1, -(int) std::round (std::log10 (interval)));
}

// The range stored in the node's "Value" parameter wins over the logic object's copy. Without
// either, a default-constructed range is returned.
template <typename LogicType>
InvertibleParameterRange pma_editor<LogicType>::getRange() const
{
    InvertibleParameterRange r;

    if (auto* o = object.get())
        r = o->currentRange;

    if (auto* node = nodeOfBox (*this))
        if (auto* p = node->getParameterFromName ("Value"))
        {
            r = InvertibleParameterRange::fromTree (p->getTreeWithValue());
            r.updateIdentity();
        }

    return r;
}

template <typename LogicType>
juce::StringArray pma_editor<LogicType>::getRangeTexts() const
{
    const auto r = getRange();
    const auto decimals = getNumDecimals (r.rng.interval);
    // The middle label is the value at the knob's centre, so it follows the skew and need not be
    // the average of start and end.
    return { juce::String (r.rng.start, decimals), juce::String (r.convertFrom0to1 (0.5, false), decimals), juce::String (r.rng.end, decimals) };
}

// Maps a 0..1 position to a 5 rad sweep centred at the top: 0 gives -2.5, 0.5 gives 0 and 1 gives
// 2.5. Positions outside 0..1 stop at the ends, and non-finite ones point to the top.
template <typename LogicType>
float pma_editor<LogicType>::getAngle (double p)
{
    if (! std::isfinite (p))
        return 0.0f;

    return (float) juce::jlimit (-2.5, 2.5, p * 5.0 - 2.5);
}

template <typename LogicType>
double pma_editor<LogicType>::getOutputPosition() const
{
    auto* o = object.get();

    if (o == nullptr)
        return 0.0;

    const auto d = o->getUIData();
    auto out = d.value * d.multiply + d.add;

    // Only the pma logic limits its result to 0..1; the unscaled kind goes to the range conversion
    // as it is.
    if constexpr (std::is_same_v<LogicType, multilogic::pma>)
        out = juce::jlimit (0.0, 1.0, out);

    return getRange().convertTo0to1 (out, false);
}

template <typename LogicType>
void pma_editor<LogicType>::resized()
{
    // The offset depends on the height, so it is set again on each resize; at height 120 it is
    // -58.
    getProperties().set ("circleOffsetY", 2 - getHeight() / 2);
}

template <typename LogicType>
void pma_editor<LogicType>::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (14.0f));
    const auto w = (float) getWidth(), h = (float) getHeight();
    // At 300 x 120 the 85 pixel knob box starts at (107.5, 22.5), which puts the shared centre of
    // the arcs at (150, 65).
    const auto bx = (w - 85.0f) / 2.0f, by = (h - 85.0f) / 2.0f + 5.0f;
    const auto centre = juce::Point<float> (bx + 42.5f, by + 42.5f);

    auto track = juce::Colour (0xff4f4f4f);

    if (isMouseOver (true))
        track = track.withBrightness (juce::jmin (1.0f, track.getBrightness() * 1.1f));

    // Applied on top of the hover step, so a pressed knob is 1.21 times as bright as an idle one,
    // capped at full brightness.
    if (isMouseButtonDownAnywhere() && isMouseOver (true))
        track = track.withBrightness (juce::jmin (1.0f, track.getBrightness() * 1.1f));

    const auto arc = [&] (float radius, float from, float to, float width, juce::Colour c) {
        // Empty spans are skipped, for instance the add arc when add is 0 and both its ends
        // coincide.
        if (! (to > from))
            return;

        juce::Path p;
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width));
    };

    arc (42.5f, -2.5f, 2.5f, 3.0f, track);
    arc (37.5f, -2.5f, 2.5f, 5.0f, track);
    arc (32.5f, -2.5f, 2.5f, 3.0f, track);

    auto* o = object.get();

    if (o == nullptr)
        return;

    const auto d = o->getUIData();
    const auto r = getRange();
    // G is the position after the multiplication, H after the addition and V that of the plain
    // value. In a linear 0..1 range, value 0.5, multiply 0.5 and add 0.25 give V = 0.5, G = 0.25
    // and H = 0.5. The outer arc then runs from -1.25 to 0 rad and shows what the addition
    // contributes.
    const auto G = r.convertTo0to1 (d.value * d.multiply, false);
    const auto H = getOutputPosition();
    const auto V = r.convertTo0to1 (d.value, false);

    const auto addColour = juce::Colour::fromHSV (0.2f, 0.3f, 1.0f, 204.0f / 255.0f);
    const auto mulColour = juce::Colour::fromHSV (0.5f, 0.3f, 1.0f, 204.0f / 255.0f);
    // Sorting the two positions lets a negative contribution draw as well, since arc needs its
    // start below its end.
    const auto between = [] (double a, double b) { return std::pair { getAngle (juce::jmin (a, b)), getAngle (juce::jmax (a, b)) }; };

    const auto [a0, a1] = between (G, H);
    arc (42.5f, a0, a1, 2.0f, addColour);

    const auto dotY = h >= 5.0f ? h - 5.0f : 0.0f;
    const auto third = w / 3.0f;
    // The dots dim to a fifth when their operation has no effect: add at 0 here, multiply at 1
    // below.
    g.setColour (addColour.withMultipliedAlpha (d.add != 0.0 ? 1.0f : 0.2f));
    g.fillEllipse ((third - 5.0f) / 2.0f + 2.0f * third, dotY, 5.0f, 5.0f);

    const auto [o0, o1] = between (juce::jmin (H, 0.0), juce::jmax (H, 0.0));
    arc (37.5f, o0, o1, 4.0f, juce::Colour (0xffd7d7d7));

    const auto [v0, v1] = between (juce::jmin (V, 0.0), juce::jmax (V, 0.0));
    arc (32.5f, v0, v1, 2.0f, mulColour.withMultipliedAlpha (0.4f));

    g.setColour (mulColour.withMultipliedAlpha (d.multiply != 1.0 ? 1.0f : 0.2f));
    g.fillEllipse ((third - 5.0f) / 2.0f + third, dotY, 5.0f, 5.0f);

    const auto [g0, g1] = between (juce::jmin (G, 0.0), juce::jmax (G, 0.0));
    // Shares its radius with the faint arc of the plain value and must be drawn after it to lie on
    // top.
    arc (32.5f, g0, g1, 3.0f, mulColour);

    const auto texts = getRangeTexts();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));

    for (int i = 0; i < 3; ++i)
        g.drawText (texts[i], juce::Rectangle<float> (w / 2.0f - 105.0f + 70.0f * (float) i, 80.0f, 70.0f, 15.0f), juce::Justification::centred, true);
}

// The template's members are defined in this source file, so other files can link only against the
// types instantiated here. Another logic type needs its own line.
template class pma_editor<multilogic::pma>;
template class pma_editor<multilogic::pma_unscaled>;

//==============================================================================
midi_cc_editor::midi_cc_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : dragger_editor<ObjectType> (object, updater)
{
    setSize (256, 32);
}

juce::Component* midi_cc_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new midi_cc_editor (findLogicBase<ObjectType> (object), updater);
}

void midi_cc_editor::resized()
{
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 24)));
}

void midi_cc_editor::timerCallback()
{
    // Runs once per editor, on the first tick that finds the enclosing node. The check reports a
    // wrong context by throwing; success instead clears the node's entry in the error registry.
    // The flag is set after either outcome, so the check is not repeated on each tick.
    if (! contextChecked)
        if (auto* node = nodeOfBox (*this))
        {
            auto* network = node->getRootNetwork();

            try
            {
                NetworkErrorRegistry::checkMidiContainer (node);

                if (network != nullptr)
                    network->getErrorRegistry().removeError (node);
            }
            catch (const Error& e)
            {
                if (network != nullptr)
                    network->getErrorRegistry().addError (node, e);
            }

            contextChecked = true;
        }

    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto v = (float) o->getParameter().getDisplayValue();

    if (v != lastValue)
    {
        lastValue = v;
        changed = 1;
        alpha = 1.0f;
    }
    else
    {
        // After a change the brightness fades by a tenth per tick, 1, 0.9, 0.81 and so on, and
        // reaches the floor of 0.5 on the seventh unchanged tick.
        alpha = juce::jmax (0.5f, alpha * 0.9f);
    }

    repaint();
}

void midi_cc_editor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) (getHeight() - juce::jmin (getHeight(), dragger.getHeight()));
    g.setColour (juce::Colours::white.withAlpha (toAlphaByte (alpha)));
    g.drawRoundedRectangle ({ 0.0f, 0.0f, w, h }, h / 2.0f, 1.0f);

    const auto m = juce::jmax (0.0f, h - 4.0f);
    const auto v = std::isfinite (lastValue) ? juce::jlimit (0.0f, 1.0f, lastValue) : 0.0f;
    // The fill is at least as wide as it is high, so value 0 still shows a round dot. At 256 x 32
    // the meter is 8 high, the dot 4 wide, and value 0.5 fills 126 pixels.
    g.fillRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (m, juce::jmax (0.0f, w - 4.0f) * v), m }, m / 2.0f);
}

//==============================================================================
input_toggle_editor::input_toggle_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : dragger_editor<ObjectType> (object, updater)
{
    setSize (300, 59);
}

juce::Component* input_toggle_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new input_toggle_editor (findLogicBase<ObjectType> (object), updater);
}

void input_toggle_editor::resized()
{
    const auto y = juce::jmin (getHeight(), 10);
    dragger.setBounds (0, y, getWidth(), juce::jmin (getHeight() - y, 24));
}

juce::Rectangle<float> input_toggle_editor::getBar (int index) const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The bars use the bottom 25 pixels, in the middle and right thirds. At 300 x 59 they are 94 x
    // 5 at y 44, starting at x 103 and 203.
    const auto b = juce::jmin (h, 25.0f);
    const auto third = w / 3.0f;
    return { third * (float) (index + 1) + 3.0f, h - b + 10.0f, juce::jmax (third - 6.0f, 0.0f), juce::jmax (b - 20.0f, 0.0f) };
}

bool input_toggle_editor::isFirstSelected() const
{
    auto* o = getObject();
    // A missing object reads as false, so the second bar is then the bright one.
    return o != nullptr && o->selectFirst.load();
}

void input_toggle_editor::paint (juce::Graphics& g)
{
    const auto c = nodeColourOr (*this, juce::Colour (0xffadadad), juce::Colour (0xffadadad)).withAlpha (1.0f);
    const auto first = isFirstSelected();

    for (int i = 0; i < 2; ++i)
    {
        const auto bar = getBar (i);
        // The comparison is true for exactly one bar: index 0 when the first input is selected,
        // index 1 otherwise.
        g.setColour (c.withAlpha ((i == 0) == first ? (juce::uint8) 255 : (juce::uint8) 51));
        g.fillRoundedRectangle (bar, bar.getHeight() / 2.0f);
    }
}

//==============================================================================
resetter_editor::resetter_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : dragger_editor<ObjectType> (object, updater)
{
    setSize (100, 30);
}

juce::Component* resetter_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new resetter_editor (findLogicBase<ObjectType> (object), updater);
}

void resetter_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, h);
    // At 100 x 30 the dot gets a 24 pixel square at x 73. The drag handle covers the whole editor,
    // dot included.
    dotArea = { (float) (w - s + 3), 3.0f, (float) juce::jmax (s - 6, 0), (float) juce::jmax (h - 6, 0) };
    dragger.setBounds (getLocalBounds());
}

void resetter_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto counter = o->triggerCounter.load();
    const auto before = alpha;
    // Comparing counters catches a trigger that falls between two ticks, and several of them make
    // one flash. From 0.7 the dot fades by a fifth per tick, 0.56, 0.448 and so on, reaching 0.1
    // after nine ticks; from then on nothing is repainted until the next trigger.
    alpha = counter != lastCounter ? 0.7f : juce::jmax (alpha * 0.8f, 0.1f);
    lastCounter = counter;

    if (alpha != before)
        repaint();
}

void resetter_editor::paint (juce::Graphics& g)
{
    const auto c = nodeColourOr (*this, juce::Colours::white, juce::Colours::white).withAlpha (1.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0x33));
    g.drawEllipse (dotArea.reduced (2.0f), 1.0f);
    g.setColour (c.withAlpha (toAlphaByte (alpha)));
    g.fillEllipse (dotArea.reduced (6.0f));
}

} // namespace nodeflow::control
