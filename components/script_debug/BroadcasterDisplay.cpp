/*
 * Shows a script broadcaster as a component: map items for its sources, a row per target with that
 * target's map items beneath, and an editable field holding the last values. rebuildRows copies
 * the items and builds the components from the copies, while a row reaches its live target through
 * withTarget, which takes the broadcaster's item lock. The timer callback polls the broadcaster,
 * rebuilds when the number of items no longer fits and refreshes the field. In the other
 * direction, edited text is evaluated and sent as a message, and the buttons act on the
 * broadcaster or on one target.
 */
#include "components/script_debug/BroadcasterDisplay.h"

#include "components/script_debug/ComponentMapItems.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/BroadcasterItems.h"
#include "scripting_base/debug/DebugableObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingObjects
{

namespace
{
constexpr int rowHeight = 28;
const juce::Colour accent (0xff90ffb1);

juce::Font codeFont()
{
    return juce::Font ("Consolas", 14.0f, juce::Font::plain);
}

juce::String oneLineJson (const juce::var& v)
{
    // One line, with at most 15 decimal places for floating-point numbers.
    return juce::JSON::toString (v, true, 15);
}

// The factory that registerAsBroadcasterPopup installs; the caller gets a new component. The
// holder is null when the owner is of another type, and without a main controller the display gets
// a null updater.
juce::Component* createDisplay (ScriptBroadcaster& b, juce::Component*)
{
    auto* owner = b.getOwnerProcessor();
    auto* mc = api_owner::getMainController (owner);
    return new ScriptBroadcaster::Display (b, dynamic_cast<ApiProviderBase::Holder*> (owner), mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
}
} // namespace

// ==== rows ==================================================================

ScriptBroadcaster::Display::Row::Row (Display& owner, const ItemCopy& t)
    : display (owner), target (t.target), targetObject (t.targetObject),
      enableButton ("enable", this, owner), workspaceButton ("workspace", this, owner)
{
    enableButton.addSelfAsListener();
    enableButton.setToggleStateAndUpdateIcon (t.enabled, true);
    addAndMakeVisible (enableButton);
    addAndMakeVisible (workspaceButton);
}

// Runs f on the live target while the item lock is held. Returns false without calling f when the
// broadcaster or the target is gone. The reference must not be kept after f returns, because the
// lock ends with this call.
bool ScriptBroadcaster::Display::Row::withTarget (const std::function<void (TargetBase&)>& f) const
{
    auto* b = display.getBroadcaster();

    if (b == nullptr)
        return false;

    const juce::ScopedLock sl (b->getItemLock());
    auto* t = target.get();

    if (t == nullptr)
        return false;

    f (*t);
    return true;
}

juce::String ScriptBroadcaster::Display::Row::getText() const
{
    // The empty callback only asks whether the target still exists. The text is then made from the
    // row's own targetObject, outside the lock: a string as it is, a debug object by its debug
    // name, a plain object or array as JSON, anything else as empty text.
    if (! withTarget ([] (TargetBase&) {}))
        return "Dangling";

    const auto& o = targetObject;

    if (o.isString())
        return o.toString();

    if (auto* d = dynamic_cast<DebugableObjectBase*> (o.getObject()))
        return d->getDebugName();

    if (o.getDynamicObject() != nullptr || o.isArray())
        return oneLineJson (o);

    return {};
}

void ScriptBroadcaster::Display::Row::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (b, 3.0f);
    g.drawRoundedRectangle (b, 3.0f, 1.0f);

    auto area = getLocalBounds();
    // Keeps the square at the left free for the enable button.
    area.removeFromLeft (juce::jmin (rowHeight, area.getWidth()));

    bool isDelayed = false, isWaiting = false;

    // Both flags are fetched in one locked step and the drawing happens afterwards, so the lock is
    // not held while painting. With the target gone they stay false and no delay icon appears.
    withTarget ([&] (TargetBase& t)
    {
        if (auto* delayed = dynamic_cast<DelayedItem*> (&t))
        {
            isDelayed = true;
            isWaiting = delayed->isWaiting();
        }
    });

    if (isDelayed)
    {
        auto icon = display.createPath ("delay");
        const auto square = area.removeFromLeft (juce::jmin (rowHeight, area.getWidth())).reduced (3).withTrimmedTop (1);
        PathFactory::fitPathInto (icon, square.toFloat());
        g.setColour (isWaiting ? accent : juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillPath (icon);
        area.removeFromLeft (juce::jmin (10, area.getWidth()));
    }

    area.removeFromLeft (juce::jmin (10, area.getWidth()));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.setFont (codeFont());
    g.drawText (getText(), area.withWidth (juce::jmax (0, area.getWidth() - 20)), juce::Justification::centredLeft, true);
}

void ScriptBroadcaster::Display::Row::resized()
{
    const int w = getWidth(), h = getHeight();
    // 22 pixels wide in a row of at least 28; in a narrower one it shrinks with the row, so a
    // width of 20 gives 14.
    enableButton.setBounds (3, 3, w < 28 ? juce::jmax (0, w - 6) : 22, juce::jmax (0, h - 6));
    // The last 28 pixels of the row, less 3 on each side: in a row 100 wide the button spans 75 to
    // 97.
    workspaceButton.setBounds (juce::Rectangle<int> (juce::jmax (0, w - 28), 0, juce::jmin (28, w), h).reduced (3));
}

void ScriptBroadcaster::Display::Row::buttonClicked (juce::Button* b)
{
    if (b == &enableButton)
    {
        const bool on = enableButton.getToggleState();
        // Written under the item lock; when the target is gone the click changes nothing.
        withTarget ([on] (TargetBase& t) { t.enabled = on; });
    }
    // The workspace button has nothing to open here.
}

// ==== display ===============================================================

ScriptBroadcaster::Display::Display (ScriptBroadcaster& b, ApiProviderBase::Holder* h, PooledUIUpdater* updater)
    : ComponentForDebugInformation (&b, h),
      SimpleTimer (updater, updater != nullptr),
      mapUpdater (updater),
      resetButton ("reset", this, *this),
      breakpointButton ("breakpoint", this, *this)
{
    setName (b.getDebugName() + ": " + b.getObjectName().toString());

    valueField.setEditable (true, true);
    valueField.setFont (codeFont());
    valueField.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    valueField.setColour (juce::Label::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    valueField.setColour (juce::Label::outlineWhenEditingColourId, accent);
    valueField.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    valueField.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    valueField.setColour (juce::TextEditor::highlightColourId, accent);
    valueField.addListener (this);

    resetButton.setTooltip ("Reset to initial value");
    breakpointButton.setTooltip ("Set a breakpoint when a message is sent");
    breakpointButton.addSelfAsListener();
    breakpointButton.setToggleStateAndUpdateIcon (b.breakpointEnabled.load(), true);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (breakpointButton);
    addAndMakeVisible (valueField);

    // Has to come before rebuildRows, which creates the map components.
    registerBroadcasterMapItems();
    rebuildRows();
    valueField.setText (valuesToText (b.getLastValues()), juce::dontSendNotification);
    // Needs the rows, as they decide the height. Until here the height was 0, so rebuildRows laid
    // out without resizing.
    setSize (400, getPreferredHeight());
}

ScriptBroadcaster::Display::~Display()
{
    valueField.removeListener (this);
}

void ScriptBroadcaster::Display::registerAsBroadcasterPopup()
{
    ScriptBroadcaster::setDisplayFactory (createDisplay);
    registerBroadcasterMapItems();
}

// Shapes are given in a unit square and scaled by whoever draws them, as Row::paint does with
// fitPathInto, so only their proportions count. An unknown name gives an empty path.
juce::Path ScriptBroadcaster::Display::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "workspace")
    {
        p.addRectangle (0.0f, 0.0f, 1.0f, 0.2f);
        p.addRectangle (0.0f, 0.3f, 0.45f, 0.7f);
        p.addRectangle (0.55f, 0.3f, 0.45f, 0.7f);
    }
    else if (name == "reset")
    {
        // Angles are radians clockwise from the top, and the last argument is the size of the
        // hole. The ring is left open from 0 to 0.8, where the triangle forms the arrow head.
        p.addPieSegment (0.0f, 0.0f, 1.0f, 1.0f, 0.8f, juce::MathConstants<float>::twoPi, 0.7f);
        p.addTriangle (0.45f, 0.0f, 0.75f, 0.15f, 0.45f, 0.3f);
    }
    else if (name == "breakpoint")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }
    else if (name == "enable")
    {
        // The gap reaches 0.6 radians to both sides of the top, which makes room for the upright
        // bar.
        p.addPieSegment (0.0f, 0.0f, 1.0f, 1.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, 0.7f);
        p.addRectangle (0.44f, 0.0f, 0.12f, 0.5f);
    }
    else if (name == "delay")
    {
        p.addPieSegment (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, juce::MathConstants<float>::twoPi, 0.8f);
        p.addRectangle (0.46f, 0.15f, 0.08f, 0.4f);
        p.addRectangle (0.46f, 0.47f, 0.3f, 0.08f);
    }

    return p;
}

// Gives the list without its outer brackets, which labelTextChanged puts back. Cutting at the
// first and the last bracket keeps nested arrays whole: the values 1 and [2, 3] become "1, [2,
// 3]". No values give empty text.
juce::String ScriptBroadcaster::Display::valuesToText (const juce::Array<juce::var>& values)
{
    const auto text = oneLineJson (juce::var (values));
    return text.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
}

void ScriptBroadcaster::Display::buildMapLine (MapLine& line, const ItemCopy& item)
{
    for (const auto& child : item.children)
    {
        // Held by the unique_ptr until it is known to be a component; only then does release hand
        // it to the line. A child for which nothing is created is left out.
        std::unique_ptr<ComponentWithPreferredSize> body (item.boxes.create (this, child));

        if (body == nullptr)
            continue;

        if (auto* c = body->asComponent())
        {
            body->resetSize();
            addAndMakeVisible (c);
            line.add (body.release());
        }
    }
}

int ScriptBroadcaster::Display::getLineHeight (const MapLine& line)
{
    int h = 0;

    for (auto* item : line)
        h = juce::jmax (h, item->getPreferredHeight());

    // The tallest item plus a gap of 5, so items of 20 and 32 give 37. An empty line takes no
    // height at all, not even the gap.
    return h > 0 ? h + 5 : 0;
}

void ScriptBroadcaster::Display::layOutLine (MapLine& line, juce::Rectangle<int>& area)
{
    // Cuts the line's strip off the caller's area, so the next line or row starts right below it.
    // The limits here and in the loop keep sizes from going negative when the display is too
    // small.
    auto strip = area.removeFromTop (juce::jmin (getLineHeight (line), area.getHeight()));
    strip.removeFromLeft (juce::jmin (5, strip.getWidth()));

    for (auto* item : line)
    {
        if (auto* c = item->asComponent())
            c->setBounds (strip.removeFromLeft (juce::jmin (item->getPreferredWidth(), strip.getWidth()))
                              .withHeight (juce::jmin (item->getPreferredHeight(), strip.getHeight())));

        strip.removeFromLeft (juce::jmin (5, strip.getWidth()));
    }
}

int ScriptBroadcaster::Display::getPreferredHeight() const
{
    // Must agree with resized: the 60 are the top strip of 28, the gap of 5 above the value field
    // and 27 for the field itself. Two targets without map items give 60 + 56 = 116.
    int h = 60 + rowHeight * rows.size();

    for (auto* line : targetMaps)
        h += getLineHeight (*line);

    for (auto* line : sourceMaps)
        h += getLineHeight (*line);

    return h;
}

void ScriptBroadcaster::Display::rebuildRows()
{
    rows.clear();
    targetMaps.clear();
    sourceMaps.clear();

    if (auto* b = getBroadcaster())
    {
        // Copied under the broadcaster's lock; the boxes are made from the copies without it.
        std::vector<ItemCopy> sourceCopies, targetCopies;
        b->copyItems (sourceCopies, targetCopies, mapUpdater);
        // The caption names the first source only, even when there are several.
        sourceCaption = sourceCopies.empty() ? juce::String() : sourceCopies.front().itemId.toString();

        // A line is added for every source, even one without map components, because timerCallback
        // compares the number of lines with the number of sources. Skipping empty ones would cause
        // a rebuild on each tick.
        for (const auto& s : sourceCopies)
            buildMapLine (*sourceMaps.add (new MapLine()), s);

        for (const auto& t : targetCopies)
        {
            // Row and map line are added in pairs, so the same index belongs to the same target in
            // both arrays; resized relies on this.
            addAndMakeVisible (rows.add (new Row (*this, t)));
            buildMapLine (*targetMaps.add (new MapLine()), t);
        }
    }

    builtFor = getBroadcaster();

    // A changed size calls resized by itself. With the height unchanged, or still 0 during
    // construction, nothing would place the new components, hence the direct call.
    if (getHeight() > 0 && getHeight() != getPreferredHeight())
        setSize (getWidth(), getPreferredHeight());
    else
        resized();
}

void ScriptBroadcaster::Display::timerCallback()
{
    auto* b = getBroadcaster();

    if (b == nullptr)
        return;

    // Compares the counts and the broadcaster itself, which spares copying the items on each tick.
    if (b->getNumTargets() != rows.size() || b->getNumSources() != sourceMaps.size() || builtFor.get() != b)
        rebuildRows();

    // Text being typed must not be overwritten by the current values.
    if (! valueField.isBeingEdited())
        valueField.setText (valuesToText (b->getLastValues()), juce::dontSendNotification);

    repaint();
}

void ScriptBroadcaster::Display::labelTextChanged (juce::Label*)
{
    juce::JavascriptEngine engine;
    juce::var result;
    // The brackets turn the comma-separated text into one array, so "1, 2" yields two values and a
    // single "5" an array of one.
    auto r = engine.execute ("var __values = [" + valueField.getText() + "];");

    // Evaluation writes its own outcome into r, so a failure at this point also stops the steps
    // below and reaches the message window.
    if (r.wasOk())
        result = engine.evaluate ("__values", &r);

    // One value is needed per broadcaster argument: "1, 2" for a broadcaster with three is refused
    // and the message names 3. When the broadcaster is gone the check is skipped, and nothing is
    // sent either.
    if (auto* b = getBroadcaster(); r.wasOk() && b != nullptr && result.size() != b->getNumArguments())
        r = juce::Result::fail ("argument amount mismatch. Expected: " + juce::String (b->getNumArguments()));

    if (r.wasOk())
    {
        if (auto* b = getBroadcaster())
        {
            try
            {
                b->sendAsyncMessage (result);
            }
            catch (const juce::String& error)
            {
                // An error thrown as a string while sending is turned into a failed result, so it
                // is reported in the same window as a syntax or count error.
                r = juce::Result::fail (error);
            }
        }
    }

    if (r.failed())
        PresetHandler::showMessageWindow ("Error at evaluating input", r.getErrorMessage(), 3);
}

void ScriptBroadcaster::Display::buttonClicked (juce::Button* button)
{
    auto* b = getBroadcaster();

    if (b == nullptr)
        return;

    // Sends the default values to the targets instead of just changing the field, which
    // timerCallback refreshes from the broadcaster's last values.
    if (button == &resetButton)
        b->sendToTargets (b->getDefaultValues());
    else if (button == &breakpointButton)
        b->breakpointEnabled = breakpointButton.getToggleState();
}

void ScriptBroadcaster::Display::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (14.0f);
    g.drawText ("Current Value: ", captionArea, juce::Justification::centredRight);

    // Drawn in the top strip, which resized keeps clear of map lines and rows.
    if (getBroadcaster() != nullptr && sourceCaption.isNotEmpty())
        g.drawText ("Source: " + sourceCaption, getLocalBounds().withHeight (juce::jmin (getHeight(), rowHeight)),
                    juce::Justification::centred);
}

void ScriptBroadcaster::Display::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (area.getHeight(), rowHeight));
    resetButton.setBounds (4, 4, juce::jmin (20, juce::jmax (0, getWidth() - 4)), juce::jmin (20, juce::jmax (0, getHeight() - 4)));
    breakpointButton.setBounds (32, 4, juce::jmin (20, juce::jmax (0, getWidth() - 32)), juce::jmin (20, juce::jmax (0, getHeight() - 4)));

    // Sources come first, then each target's row followed by its own map line. Every step cuts its
    // part off the same area, so this order is the order on screen.
    for (auto* line : sourceMaps)
        layOutLine (*line, area);

    for (int i = 0; i < rows.size(); ++i)
    {
        rows[i]->setBounds (area.removeFromTop (juce::jmin (rowHeight, area.getHeight())));

        if (auto* line = targetMaps[i])
            layOutLine (*line, area);
    }

    area.removeFromTop (juce::jmin (5, area.getHeight()));
    // Kept for paint, which draws the caption here, beside the field. The field gets whatever
    // height is left after the lines and rows.
    captionArea = area.removeFromLeft (juce::jmin (95, area.getWidth()));
    area.removeFromLeft (juce::jmin (5, area.getWidth()));
    valueField.setBounds (area);
}

} // namespace quor::ScriptingObjects
