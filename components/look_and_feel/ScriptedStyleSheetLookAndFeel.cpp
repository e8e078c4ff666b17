/*
 * Draws a script's widgets from CSS style sheets: a drawing operation looks up the sheet of a
 * component, or of a named part of it, and renders box and text from it, typically handing over to
 * the base look when no sheet is found. Values that change at run time, such as paths, playhead
 * positions and colours, are set as text variables on the sheet before the box is drawn. The
 * constructor ties one widget to the script object's sheets, then registers listeners that update
 * the widget's sheet and repaint. Drawing uses the root given at construction, while the listeners
 * search for one above the widget's parent.
 */
#include "components/look_and_feel/ScriptedStyleSheetLookAndFeel.h"

#include "scripting_base/api/ScriptValueConversions.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/simple_css/Renderer.h"

#include <optional>

namespace quor::ScriptingObjects
{

using namespace simple_css;

namespace
{
// The pseudo classes as plain ints, so that several can be joined with | into one state.
constexpr int hoverBit = PseudoClassType::Hover;
constexpr int activeBit = PseudoClassType::Active;
constexpr int focusBit = PseudoClassType::Focus;
constexpr int disabledBit = PseudoClassType::Disabled;
constexpr int checkedBit = PseudoClassType::Checked;
constexpr int firstChildBit = PseudoClassType::First;
constexpr int lastChildBit = PseudoClassType::Last;

juce::Rectangle<float> boundsOf (juce::Component& c) { return c.getLocalBounds().toFloat(); }

// Only spaces separate words, and runs of them leave no empty entries: "knob  big" gives "knob"
// and "big". Empty text gives an empty array.
juce::StringArray splitWords (const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    return words;
}

// Replaces the component's "class" property with an array of words, the form getClassWords() reads
// back. No words still store an empty array, not a void value.
void writeClassWords (juce::Component& c, const juce::StringArray& words)
{
    juce::Array<juce::var> names;

    for (const auto& w : words)
        names.add (w);

    c.getProperties().set ("class", juce::var (names));
}

// The component itself is tested first because the parent search starts one level above it.
MultiChannelAudioBufferDisplay* displayAbove (juce::Component& c)
{
    if (auto* d = dynamic_cast<MultiChannelAudioBufferDisplay*> (&c))
        return d;

    return c.findParentComponentOfClass<MultiChannelAudioBufferDisplay>();
}
} // namespace

// The order matters here: id and class words go onto the widget before its sheet is looked up, and
// the listeners are registered only once a sheet was found. A widget without a sheet therefore
// keeps its own cursor and mouse behaviour and does not follow later property changes.
ScriptedLookAndFeel::CSSLaf::CSSLaf (ScriptedLookAndFeel* o, CSSRootComponent& contentRoot, juce::Component& w,
                                     const juce::ValueTree& componentTree, valuetree::PropertyChangeRelay::Ptr componentRelay,
                                     const juce::ValueTree& styleTree, valuetree::PropertyChangeRelay::Ptr styleRelay)
    : StyleSheetLookAndFeel (contentRoot),
      object (o),
      widget (&w),
      componentProperties (componentTree),
      styleSheetProperties (styleTree)
{
    // The widget is styled by the object's sheets alone.
    StyleSheet::Collection source;

    if (o != nullptr)
        source.list = o->getStyleSheetList();

    // Without a script object the widget gets an empty collection and an empty sheet name.
    root->css.setComponentCode (&w, o != nullptr ? o->getStyleSheetName() : juce::String(), source);

    juce::String id, classes;

    {
        // The script may write the component's properties and style sheet meanwhile, under
        // the lock their relays share.
        const auto treeLock = componentRelay != nullptr ? componentRelay->getTreeLock() : nullptr;
        // Stays empty when there is no relay or no lock. Otherwise the read lock lasts to the end
        // of this block, so it covers the two property reads but not the style sheet work. It is
        // declared after treeLock and so is released before treeLock goes.
        std::optional<ReadWriteSpinLock::ScopedReadLock> sl;

        if (treeLock != nullptr)
            sl.emplace (*treeLock);

        // The id is stored without its selector sign: "#knob1" becomes "knob1".
        id = componentProperties["id"].toString().trimCharactersAtStart ("#");
        classes = styleSheetProperties["class"].toString();
    }

    // An empty id leaves whatever id the widget already carries.
    if (id.isNotEmpty())
        w.getProperties().set ("id", id);

    writeClassWords (w, splitWords (classes));
    // A sheet cached before the id and class words were written could have been chosen without
    // them, so the lookup below has to start afresh.
    root->css.clearCache (&w);

    auto sheet = root->css.getForComponent (&w);

    if (sheet == nullptr)
        return;

    root->css.setAnimator (&root->animator);

    // Its ":hover" and ":active" rules show as the mouse enters, presses and leaves.
    w.setRepaintsOnMouseActivity (true);

    // Without a cursor rule, or with "default", the cursor that the component set for itself
    // stays.
    if (const auto cursor = sheet->getPropertyValueString ({ "cursor", 0 }); cursor.isNotEmpty() && cursor != "default")
        w.setMouseCursor (sheet->getMouseCursor());

    // Changes arrive asynchronously, after the script's write has returned. The callbacks
    // therefore capture only this and look up widget, root and sheet again when they run.
    if (o != nullptr)
        variableListener.setCallback (o->getAdditionalPropertiesRelay(), o->getAdditionalProperties(), {}, valuetree::AsyncMode::Asynchronously,
                                      [this] (juce::Identifier id, juce::var v) { onStyleSheetProperty (id, v); });

    styleSheetPropertyListener.setCallback (std::move (styleRelay), styleSheetProperties, {}, valuetree::AsyncMode::Asynchronously,
                                            [this] (juce::Identifier id, juce::var v) { onStyleSheetProperty (id, v); });

    // These four colours need a conversion to CSS colour text, so they go to onColour() instead of
    // onStyleSheetProperty(). The relay is moved from only here because its lock was needed above.
    colourListener.setCallback (std::move (componentRelay), componentProperties, { "bgColour", "itemColour", "itemColour2", "textColour" },
                                valuetree::AsyncMode::Asynchronously,
                                [this] (juce::Identifier id, juce::var v) { onColour (id, v); });
}

ScriptedLookAndFeel::CSSLaf::~CSSLaf() = default;

// Listeners --------------------------------------------------------------------------------

CSSRootComponent* ScriptedLookAndFeel::CSSLaf::findRootFor (juce::Component* c) const
{
    // The search starts at the parent, so the result is null for a null component and for one that
    // has not been added below a root yet.
    return c != nullptr ? CSSRootComponent::find (c->getParentComponent()) : nullptr;
}

// Gives an empty list when the widget is gone or its "class" property is missing or no array.
juce::StringArray ScriptedLookAndFeel::CSSLaf::getClassWords() const
{
    juce::StringArray words;

    if (widget != nullptr)
        if (auto* a = widget->getProperties()["class"].getArray())
            for (const auto& v : *a)
                words.add (v.toString());

    return words;
}

// Handles one changed property: "class" selects a new sheet, while other names become variables of
// the current one. A change that arrives while the widget is gone, outside a root or without a
// sheet is dropped.
void ScriptedLookAndFeel::CSSLaf::onStyleSheetProperty (const juce::Identifier& id, const juce::var& value)
{
    auto* w = widget.getComponent();
    auto* r = findRootFor (w);

    if (r == nullptr)
        return;

    // This counted pointer keeps the old sheet alive past clearCache() below, where its variables
    // are still needed.
    auto sheet = r->css.getForComponent (w);

    if (sheet == nullptr)
        return;

    if (id == juce::Identifier ("class"))
    {
        writeClassWords (*w, splitWords (value.toString()));
        r->css.clearCache (w);

        // The lookup now finds the sheet for the new class words. Variables set so far live in the
        // old sheet, so they are copied over; without this a class change would lose the colours
        // and values set at run time.
        if (auto restyled = r->css.getForComponent (w))
            StyleSheet::copyVarProperties (*restyled, sheet);
    }
    else
    {
        sheet->setVariable (id, value.toString());
    }

    w->repaint();
}

// Returns false when the widget is gone, has no root above it or has no sheet. It does not
// repaint, which is left to the caller.
bool ScriptedLookAndFeel::CSSLaf::setVariable (const juce::Identifier& id, const juce::var& value)
{
    auto* w = widget.getComponent();
    auto* r = findRootFor (w);
    auto sheet = r != nullptr ? r->css.getForComponent (w) : nullptr;

    if (sheet == nullptr)
        return false;

    sheet->setVariable (id, value.toString());
    return true;
}

void ScriptedLookAndFeel::CSSLaf::onColour (const juce::Identifier& id, const juce::var& value)
{
    auto* w = widget.getComponent();

    if (findRootFor (w) == nullptr)
        return;

    // The value is converted to CSS colour text first, because a sheet variable holds text. The
    // copy to the children follows, since they are drawn from sheets of their own that do not see
    // this change.
    setVariable (id, convertStyleSheetPropertyValue (value, "color"));
    copyVariablesToChildren();
    w->repaint();
}

// Passes the widget's variables on to the sheets its inner parts are drawn with. Only slider packs
// and list boxes are handled; for other widgets this does nothing.
void ScriptedLookAndFeel::CSSLaf::copyVariablesToChildren()
{
    auto* w = widget.getComponent();
    auto* r = findRootFor (w);
    auto sheet = r != nullptr ? r->css.getForComponent (w) : nullptr;

    if (sheet == nullptr)
        return;

    if (dynamic_cast<SliderPack*> (w) != nullptr)
    {
        for (auto* child : w->getChildren())
            if (auto childSheet = r->css.getForComponent (child))
                StyleSheet::copyVarProperties (*childSheet, sheet);
    }
    else if (dynamic_cast<juce::ListBox*> (w) != nullptr)
    {
        // Rows and scrollbars are reached by element type on the list box itself, the same kind of
        // lookup that the row drawing uses, and not through child components.
        for (auto element : { ElementType::TableRow, ElementType::Scrollbar })
            if (auto s = r->css.getWithAllStates (w, Selector (element)))
                StyleSheet::copyVarProperties (*s, sheet);
    }
}

// Helpers ----------------------------------------------------------------------------------

StyleSheet::Ptr ScriptedLookAndFeel::CSSLaf::sheetFor (juce::Component& c)
{
    // Uses the root from construction, not findRootFor(), so it also works before the component
    // has joined the hierarchy. The result may be null, and callers test it to choose the base
    // look.
    return root->css.getForComponent (&c);
}

// Finds the sheet for a part of the component that the selector names, such as ".tablepoint" or
// "#modal-title", where the part need not be a component.
StyleSheet::Ptr ScriptedLookAndFeel::CSSLaf::sheetFor (juce::Component& c, const juce::String& selectorText)
{
    return root->css.getWithAllStates (&c, Selector (selectorText));
}

// Draws the sheet's box for one state; callers have checked that the sheet is not null. With force
// the renderer is given exactly this state, which suits states the caller composes itself. Without
// it only the state watcher is told. elementIndex tells apart several items drawn by one
// component, such as list rows.
void ScriptedLookAndFeel::CSSLaf::drawBox (juce::Graphics& g, juce::Component& c, StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                                           int state, bool force, int elementIndex)
{
    Renderer r (&c, root->stateWatcher, elementIndex);

    if (force)
        r.setPseudoClassState (state, true);

    root->stateWatcher.updateState (&c, elementIndex, sheet, state);
    r.drawBackground (g, area, sheet);
}

// Turns a path into text so that it can travel as a sheet variable. The text is JUCE's own Base64
// form with the byte count in front, so it has to be read back with
// MemoryBlock::fromBase64Encoding().
juce::String ScriptedLookAndFeel::CSSLaf::pathToText (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

// Places a box of the text's size inside the area after its margin is cut off. For an 80 x 20 text
// in a remaining area of 200 x 100 at the origin, centred both ways, x is 100 - 40 = 60 and y is
// 50 - 10 = 40. A justification without horizontal flags for centre or right puts the box at the
// left, and one without vertical flags for centre or bottom puts it at the top.
juce::Rectangle<float> ScriptedLookAndFeel::CSSLaf::getTextBox (StyleSheet::Ptr sheet, juce::Rectangle<float> area, const juce::String& text)
{
    const auto size = sheet->getSizeForText (text);
    const auto j = juce::Justification (sheet->getJustification (PseudoState (0), juce::Justification::horizontallyCentred));
    area = sheet->getArea (area, { "margin", 0 });

    // Text larger than the area is cut to it, so a long value does not push the box past the
    // edges.
    const auto w = juce::jmin (size.getWidth(), area.getWidth());
    const auto h = juce::jmin (size.getHeight(), area.getHeight());

    auto x = area.getX();

    if (j.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - w * 0.5f;
    else if (j.testFlags (juce::Justification::right))
        x = area.getRight() - w;

    auto y = area.getY();

    if (j.testFlags (juce::Justification::verticallyCentred))
        y = area.getCentreY() - h * 0.5f;
    else if (j.testFlags (juce::Justification::bottom))
        y = area.getBottom() - h;

    return { x, y, w, h };
}

// Takes the label rules of sheetOwner but draws on c, which may be different components. False
// means that no label rule exists and nothing was drawn, so the caller can use its base drawing.
bool ScriptedLookAndFeel::CSSLaf::drawLabel (juce::Graphics& g, juce::Component& c, juce::Component& sheetOwner,
                                             const juce::String& text, bool sizeToText)
{
    auto sheet = root->css.getWithAllStates (&sheetOwner, Selector (ElementType::Label));

    if (sheet == nullptr)
        return false;

    auto area = boundsOf (c);

    // Either the box shrinks to the text, or it fills the component and the watcher's state for
    // the component is reset to 0.
    if (sizeToText)
        area = getTextBox (sheet, area, text);
    else
        root->stateWatcher.setPseudoState (&c, sheet, 0);

    Renderer r (&c, root->stateWatcher);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet, PseudoElementType::None, juce::Justification::centred);
    return true;
}

// Measures the label without drawing it; the result is empty when there is no label rule.
juce::Rectangle<int> ScriptedLookAndFeel::CSSLaf::getLabelSize (juce::Component& sheetOwner, const juce::String& text)
{
    auto sheet = root->css.getWithAllStates (&sheetOwner, Selector (ElementType::Label));

    if (sheet == nullptr)
        return {};

    // The area is far larger than a usual label, so getTextBox() does not cut the size. The casts
    // below drop fractions: a width of 80.7 becomes 80.
    const auto box = getTextBox (sheet, { 0.0f, 0.0f, 10000.0f, 10000.0f }, text);
    return { 0, 0, (int) box.getWidth(), (int) box.getHeight() };
}

// Draws the ".playhead" part with the position as a variable, and returns false without drawing
// when there is no such rule.
bool ScriptedLookAndFeel::CSSLaf::drawPlayhead (juce::Graphics& g, juce::Component& c, double position, juce::Rectangle<float> area)
{
    auto sheet = sheetFor (c, ".playhead");

    if (sheet == nullptr)
        return false;

    // The variable carries four decimals, so 0.25 is passed as "0.2500". It has to be set before
    // the background is drawn, since the rules read it then.
    sheet->setVariable ("playhead", juce::String (position, 4));
    Renderer r (&c, root->stateWatcher);
    r.drawBackground (g, area, sheet);
    return true;
}

// Sliders ----------------------------------------------------------------------------------

juce::Slider::SliderLayout ScriptedLookAndFeel::CSSLaf::getSliderLayout (juce::Slider& s)
{
    // The root given at construction, as the drawing uses: the slider lays out before it
    // joins the content's hierarchy.
    if (s.isBar() || root->css.getForComponent (&s) == nullptr)
        return StyleSheetLookAndFeel::getSliderLayout (s);

    // The text box bounds stay empty, so the slider's area is the whole component and the sheet
    // decides where things go. Bars and sliders without a sheet have already returned with the
    // base layout.
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = s.getLocalBounds();
    return layout;
}

// Preset browser ---------------------------------------------------------------------------

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser)
{
    // The forced state 0 keeps the background the same while the mouse moves over the browser.
    if (auto sheet = sheetFor (browser))
        drawBox (g, browser, sheet, boundsOf (browser), 0, true);
    else
        PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (g, browser);
}

// columnIndex and listArea serve only the base drawing; the sheet's version places its box and the
// empty text in the whole column.
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                                                     juce::Rectangle<int> listArea, const juce::String& emptyText)
{
    auto sheet = sheetFor (column);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (g, column, columnIndex, listArea, emptyText);
        return;
    }

    drawBox (g, column, sheet, boundsOf (column), 0, true);

    if (emptyText.isNotEmpty())
    {
        Renderer r (&column, root->stateWatcher);
        r.renderText (g, boundsOf (column), emptyText, sheet);
    }
}

// The font is taken in state 0, so it does not change as a tag is hovered or selected.
juce::Font ScriptedLookAndFeel::CSSLaf::getTagFont (juce::Component& tag)
{
    if (auto sheet = sheetFor (tag, ".tag-button"))
        return sheet->getFont (PseudoState (0), boundsOf (tag));

    return PresetBrowserLookAndFeelMethods::getTagFont (tag);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserTag (juce::Graphics& g, juce::Component* tag, bool hover, bool blinking, bool active,
                                                        bool selected, const juce::String& name, juce::Rectangle<int> area)
{
    auto sheet = tag != nullptr ? sheetFor (*tag) : nullptr;

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (g, tag, hover, blinking, active, selected, name, area);
        return;
    }

    // Blinking is expressed as :focus and selection as :checked, which leaves :active for an
    // active tag. A hovered, selected tag gets hoverBit | checkedBit, so rules for both apply.
    const auto state = (hover ? hoverBit : 0) | (blinking ? focusBit : 0) | (active ? activeBit : 0) | (selected ? checkedBit : 0);
    Renderer r (tag, root->stateWatcher);
    r.setPseudoClassState (state, true);
    root->stateWatcher.setPseudoState (tag, sheet, state);
    r.drawBackground (g, boundsOf (*tag), sheet);
    r.renderText (g, boundsOf (*tag), name, sheet);
}

// Uses three sheets: the dialog's own for the box, "#modal-title" and "#modal-text" for the
// contents. A missing title or text rule leaves that part undrawn, and labelArea matters only to
// the base drawing.
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                                           juce::Rectangle<int> labelArea, const juce::String& title,
                                                           const juce::String& text)
{
    auto sheet = sheetFor (dialog);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (g, dialog, area, labelArea, title, text);
        return;
    }

    const auto full = area.toFloat();
    // Only the box is reduced by the padding; title and text below are laid out from the full
    // area.
    drawBox (g, dialog, sheet, sheet->getArea (full, { "padding", 0 }), 0, true);

    auto textArea = full;

    if (auto titleSheet = sheetFor (dialog, "#modal-title"))
    {
        // The title takes its text height from the top, at most the whole dialog. In a 300 x 200
        // area a title 30 high leaves the text 170 from y = 30; without a title rule the text gets
        // the full area.
        const auto h = juce::jmin (full.getHeight(), titleSheet->getSizeForText (title).getHeight());
        const juce::Rectangle<float> titleArea (full.getX(), full.getY(), full.getWidth(), h);
        Renderer r (&dialog, root->stateWatcher);
        r.drawBackground (g, titleArea, titleSheet);
        r.renderText (g, titleArea, title, titleSheet);
        textArea = full.withTrimmedTop (h);
    }

    if (auto textSheet = sheetFor (dialog, "#modal-text"))
    {
        Renderer r (&dialog, root->stateWatcher);
        r.drawBackground (g, textArea, textSheet);
        r.renderText (g, textArea, text, textSheet);
    }
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex,
                                                             const juce::String& itemName, juce::Rectangle<int> position,
                                                             bool rowIsSelected, bool deleteMode, bool hover)
{
    // Row rules count only when the column itself has a sheet, so base rows are not mixed with a
    // column drawn from CSS or the other way round.
    auto sheet = sheetFor (column) != nullptr ? root->css.getWithAllStates (&column, Selector (ElementType::TableRow)) : nullptr;

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, column, columnIndex, rowIndex, itemName, position,
                                                                    rowIsSelected, deleteMode, hover);
        return;
    }

    const auto state = (hover ? hoverBit : 0) | (rowIsSelected ? checkedBit : 0);
    // Rows share one component, so the row index is what keeps the hover and selection state of
    // one row apart from the next.
    Renderer r (&column, root->stateWatcher, rowIndex);
    r.setPseudoClassState (state, true);
    root->stateWatcher.updateState (&column, rowIndex, sheet, state);
    r.drawBackground (g, position.toFloat(), sheet);
    r.renderText (g, position.toFloat(), itemName, sheet);
}

// An editor that has a sheet gets nothing drawn by this call.
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& editor, juce::Rectangle<int> area)
{
    if (sheetFor (editor) == nullptr)
        PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (g, editor, area);
}

// Table editor -----------------------------------------------------------------------------

void ScriptedLookAndFeel::CSSLaf::drawTablePath (juce::Graphics& g, TableEditor& te, const juce::Path& p, juce::Rectangle<float> area,
                                                 float lineThickness)
{
    auto sheet = sheetFor (te);

    if (sheet == nullptr)
    {
        TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
        return;
    }

    // The curve is handed over as a variable and drawn as part of the editor's whole box, which is
    // why area and lineThickness are not used with a sheet.
    sheet->setVariable ("tablePath", pathToText (p));
    drawBox (g, te, sheet, boundsOf (te), Renderer::getPseudoClassState (&te), false);
}

void ScriptedLookAndFeel::CSSLaf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isEdge,
                                                  bool isHover, bool isDragged)
{
    auto sheet = sheetFor (te, ".tablepoint");

    if (sheet == nullptr)
    {
        TableEditor::LookAndFeelMethods::drawTablePoint (g, te, area, isEdge, isHover, isDragged);
        return;
    }

    Renderer r (&te, root->stateWatcher);
    // The state comes from the point's own flags, because the mouse being over the editor does not
    // mean it is over this point.
    r.setPseudoClassState ((isHover ? hoverBit : 0) | (isDragged ? activeBit : 0), true);
    r.drawBackground (g, area, sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                                  double rulerPosition)
{
    if (! drawPlayhead (g, te, rulerPosition, area))
        TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

void ScriptedLookAndFeel::CSSLaf::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                                                       juce::Rectangle<int> area)
{
    // This check comes before the sheet lookup, so it also keeps the base look from drawing a
    // label while no popup is showing.
    if (! te.isShowingValuePopup())
        return;

    if (! drawLabel (g, te, te, text, true))
        TableEditor::LookAndFeelMethods::drawTableValueLabel (g, te, f, text, area);
}

// Thumbnail --------------------------------------------------------------------------------

void ScriptedLookAndFeel::CSSLaf::drawThumbnailBackground (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled,
                                                           juce::Rectangle<int> area)
{
    auto* display = displayAbove (th);

    // The sheet that counts is the one of the surrounding display, not of the thumbnail. When it
    // exists nothing is drawn here, and drawThumbnailPath() draws the display's box together with
    // the waveform.
    if (display == nullptr || sheetFor (*display) == nullptr)
        QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    auto* display = displayAbove (th);
    auto sheet = display != nullptr ? sheetFor (*display) : nullptr;

    if (sheet == nullptr)
    {
        QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
        return;
    }

    // Parts outside the enabled range add :disabled to the display's real mouse state. That bit is
    // not the component's own, so the state is forced when the box is drawn over the path's
    // bounds.
    const auto state = Renderer::getPseudoClassState (display) | (areaIsEnabled ? 0 : disabledBit);
    sheet->setVariable ("waveformPath", pathToText (path));
    drawBox (g, *display, sheet, path.getBounds(), state, true);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area)
{
    if (! drawLabel (g, c, c, text, true))
        QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, c, text, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int xPosition)
{
    // The pixel position becomes a proportion of the width: x = 50 in a thumbnail 200 wide gives
    // 0.25. A width of zero gives 0 instead of a division by zero.
    const auto position = th.getWidth() > 0 ? (double) xPosition / (double) th.getWidth() : 0.0;

    if (! drawPlayhead (g, th, position, boundsOf (th)))
        QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

// Resizable edges --------------------------------------------------------------------------

bool ScriptedLookAndFeel::CSSLaf::drawResizableEdge (juce::Graphics& g, juce::ResizableEdgeComponent& edge,
                                                     juce::ResizableEdgeComponent::Edge kind, bool isMouseOver, bool isDragging)
{
    auto sheet = sheetFor (edge, ".waveformedge");

    if (sheet == nullptr)
        return false;

    // The left edge matches :first-child and any other edge :last-child, so one ".waveformedge"
    // rule can style them differently. Dragging also counts as hover, which keeps the hover look
    // when the mouse slips off the edge during a drag.
    const auto state = (kind == juce::ResizableEdgeComponent::leftEdge ? firstChildBit : lastChildBit)
                       | (isMouseOver || isDragging ? hoverBit : 0) | (isDragging ? activeBit : 0);
    drawBox (g, edge, sheet, boundsOf (edge), state, true);
    return true;
}

// Slider pack ------------------------------------------------------------------------------

void ScriptedLookAndFeel::CSSLaf::prepareSliderPack (SliderPack& pack, StyleSheet::Ptr packSheet)
{
    // An empty pack is left for a later draw, and the check also protects the access to child 0
    // below.
    if (pack.getNumSliders() == 0 || pack.getNumChildComponents() == 0)
        return;

    // Makes the preparation a one-time step: once the first child has class words, later draws
    // return here. A new first child without them starts it again.
    if (! pack.getChildComponent (0)->getProperties()["class"].isVoid())
        return;

    for (int i = 0; i < pack.getNumSliders(); ++i)
    {
        if (auto* s = pack.getSlider (i))
        {
            juce::Array<juce::var> names;

            // Class words that the slider already has are kept, and "packslider" is added behind
            // them.
            if (auto* existing = s->getProperties()["class"].getArray())
                names.addArray (*existing);

            names.add ("packslider");
            s->getProperties().set ("class", juce::var (names));
            root->css.clearCache (s);
        }
    }

    // This has to follow the loop above: clearing a slider's cache afterwards would discard the
    // sheet that had just received the pack's variables.
    for (auto* child : pack.getChildren())
        if (auto childSheet = root->css.getForComponent (child))
            StyleSheet::copyVarProperties (*childSheet, packSheet);

    // The value display takes the place the label sheet gives a long value text.
    if (auto label = root->css.getWithAllStates (&pack, Selector (ElementType::Label)))
    {
        // The variables come first because the label's rules may refer to them when the text box
        // is measured.
        StyleSheet::copyVarProperties (*label, packSheet);
        pack.setValueDisplayArea (getTextBox (label, boundsOf (pack), "1234123412341234").toNearestInt());
    }
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    auto sheet = sheetFor (s);

    if (sheet == nullptr)
    {
        SliderPack::LookAndFeelMethods::drawSliderPackBackground (g, s);
        return;
    }

    // JUCE paints a parent before its children, so the sliders have their class words and
    // variables by the time they are painted.
    prepareSliderPack (s, sheet);
    drawBox (g, s, sheet, boundsOf (s), Renderer::getPseudoClassState (&s), false);
}

// Draws nothing itself: it stores the intensity as the "flash" variable of the slider's sheet, for
// that slider's own drawing to use. The slider index is used as child index, and an index out of
// range or a slider without a sheet is ignored.
void ScriptedLookAndFeel::CSSLaf::drawSliderPackFlashOverlay (juce::Graphics&, SliderPack& s, int sliderIndex, juce::Rectangle<int>,
                                                              float intensity)
{
    if (! juce::isPositiveAndBelow (sliderIndex, s.getNumChildComponents()))
        return;

    if (auto childSheet = root->css.getForComponent (s.getChildComponent (sliderIndex)))
        childSheet->setVariable ("flash", juce::String (intensity, 4));
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> line)
{
    auto sheet = sheetFor (s, ".sliderpackline");

    if (sheet == nullptr)
    {
        SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (g, s, line);
        return;
    }

    juce::Path p;
    // The two empty sub-paths at opposite corners stretch the path's bounds to the whole pack. In
    // a 200 x 100 pack, a line from (50, 20) to (150, 80) then has bounds of 200 x 100 instead of
    // about 100 x 60, so fitting the path to the pack's area leaves the line where it was dragged.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath ((float) s.getWidth(), (float) s.getHeight());
    // The rule's border-size serves as the line's thickness in pixels, with 0 as the default.
    p.addLineSegment (line, sheet->getPixelValue (boundsOf (s), { "border-size", 0 }, 0.0f));
    sheet->setVariable ("linePath", pathToText (p));

    Renderer r (&s, root->stateWatcher);
    r.drawBackground (g, boundsOf (s), sheet);
}

// The popup is drawn with the pack's label rules, the same ones that prepareSliderPack() measures
// for the value display.
void ScriptedLookAndFeel::CSSLaf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& text)
{
    if (! drawLabel (g, s, s, text, true))
        SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (g, s, text);
}

} // namespace quor::ScriptingObjects
