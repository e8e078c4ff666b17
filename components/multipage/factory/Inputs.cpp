/*
 * Implements the page elements a user edits: buttons, choices, colours, code, text and files. They
 * share a base that pairs an optional label with one owned editor component and copies the JSON
 * properties to it. A refresh reads the stored value into the editor, mostly without notification,
 * so that showing a value does not count as an edit. User input goes the other way, into
 * storeValue() and then, for some elements, into an event. A check tests the input where a rule
 * applies and stores what is shown, so values the user never touched reach the state as well.
 */
#include "components/multipage/factory/Inputs.h"
#include "components/multipage/factory/Actions.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/multipage/factory/Containers.h"
#include "tools/image/PathData.h"
#include "tools/platform/FolderEntries.h"
#include "tools/platform/WindowScreen.h"

namespace quor::multipage::factory
{

namespace ids = property_ids;
using simple_css::FlexboxComponent;
using simple_css::Selector;

// --- LabelledComponent ---------------------------------------------------------------------------

LabelledComponent::LabelledComponent (Dialog& owner, int width, const juce::var& d, juce::Component* e)
    : PageBase (owner, width, d), editor (e)
{
    showLabel = ! (bool) d[ids::NoLabel];

    // Without a label the element shrinks to a wrapper around the editor, and the class
    // ".no-label" lets style sheets tell the two forms apart.
    if (! showLabel)
    {
        addFlexChild (*editor);
        turnIntoWrapper();
        Helpers::setInlineStyle (*this, "display: flex; gap: 0px; width: auto; height: auto;");
        applyClassAndStyle (true);
        Helpers::writeDefaultStyle (*editor, "flex-grow: 1; height: 32px;width: 100%;");
        setClassEnabled (Selector (".no-label"), true);
    }
    else
    {
        setDefaultStyleText ("display: flex; flex-direction: row; width: 100%; height: auto; gap: 10px;");
        labelText = d[ids::Text].toString();
        addTextElement ({}, labelText);
        addFlexChild (*editor);
        Helpers::writeDefaultStyle (*editor, "flex-grow: 1; height: 32px;");
    }

    // Writes the default into the JSON object itself, which the description shares, so
    // refreshContent() finds the property there.
    if (auto* o = d.getDynamicObject(); o != nullptr && ! o->hasProperty (ids::Enabled))
        o->setProperty (ids::Enabled, true);

    required = (bool) d[ids::Required];
    setWantsKeyboardFocus (false);
    // Clicks beside the editor pass through the element, while its children still receive theirs.
    setInterceptsMouseClicks (false, true);
}

// The editor can already be gone: CodeEditor deletes it in its own destructor, which runs before
// this one.
LabelledComponent::~LabelledComponent()
{
    if (editor != nullptr)
        removeChildComponent (editor.get());
}

void LabelledComponent::resized()
{
    PageBase::resized();

    if (helpToggle != nullptr)
        updateShapeButtonColours (*helpToggle);
}

void LabelledComponent::loadProperties()
{
    labelText = description[ids::Text].toString();

    // Editors that take no tooltip are passed over.
    if (auto* tc = dynamic_cast<juce::SettableTooltipClient*> (editor.get()))
        tc->setTooltip (description[ids::Tooltip].toString());

    if (showLabel && ! textDisplays.isEmpty())
    {
        textDisplays.getFirst()->setText (labelText);
        // An empty label is hidden so that it does not hold a place in the row.
        setChildVisibility (*textDisplays.getFirst(), { false, labelText.isEmpty(), false });
    }
}

// Settles the enabled flag, the properties and the start value before initialiseBase(), then
// applies the flag to the editor.
void LabelledComponent::refreshContent()
{
    if (auto* o = description.getDynamicObject(); o != nullptr && o->hasProperty (ids::Enabled))
        enabled = (bool) description[ids::Enabled];

    loadProperties();

    // "InitValue" is the last resort: no start value may be set, "UseInitValue" must be on and
    // nothing may be stored. With 5 in the state and an "InitValue" of 1, the 5 stays.
    if ((startValue.isVoid() || startValue.isUndefined()) && (bool) description[ids::UseInitValue] && readValue().isVoid())
        startValue = description[ids::InitValue];

    // Like "Enabled" in the constructor, this adds a missing property to the shared JSON object.
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (ids::Code))
        o->setProperty (ids::Code, "");

    initialiseBase();
    editor->setEnabled (enabled);
    repaint();
}

// --- Button ------------------------------------------------------------------------------------

namespace
{
// Any type but "Text", an empty one included, gives a tick box; "Icon" is dealt with by the Button
// constructor before it gets here. The caller takes ownership of the new component.
juce::Component* createInputButton (const juce::var& d)
{
    const auto type = d[ids::ButtonType].toString();

    if (type == "Text")
        return new juce::TextButton (d[ids::Text].toString());

    return new juce::ToggleButton();
}

// A five-pointed star around (5, 5) with radii 2 and 5, built on the first call and shared
// afterwards.
const juce::Path& getFallbackIcon()
{
    static const juce::Path p = [] {
        juce::Path icon;
        icon.addStar ({ 5.0f, 5.0f }, 5, 2.0f, 5.0f);
        return icon;
    }();
    return p;
}
} // namespace

// The name argument is ignored, as the icon depends on the "Icon" property alone. With a State the
// text passes through loadText() first; otherwise it is read as Base64 directly. Empty, unreadable
// or oversized data gives the star.
juce::Path ButtonIconFactory::createPath (const juce::String&)
{
    auto text = description[ids::Icon].toString();

    if (dialog != nullptr)
        if (auto* s = dialog->getState())
            text = s->loadText (text, false);

    if (juce::Path p; text.isNotEmpty() && path_data::readBase64 (text, path_data::maxIconBytes, p).wasOk())
        return p;

    return getFallbackIcon();
}

// iconFactory is used while the arguments of LabelledComponent are evaluated, so ButtonIconHolder
// has to stay ahead of it in the order of the bases.
Button::Button (Dialog& owner, int width, const juce::var& d)
    : ButtonIconHolder (d),
      LabelledComponent (owner, width, d, d[ids::ButtonType].toString() == "Icon"
                                              ? static_cast<juce::Component*> (new QuorShapeButton ("icon", this, *iconFactory))
                                              : createInputButton (d))
{
    getButton().setWantsKeyboardFocus (false);
    // Icon buttons count as toggle buttons here; ".text-button" is for the type "Text".
    Helpers::writeClassSelectors (editor.get(), { Selector (d[ids::ButtonType].toString() == "Text" ? ".text-button" : ".toggle-button") }, true);
    LabelledComponent::loadProperties();
    isTrigger = (bool) d[ids::Trigger];
    // A trigger starts an action and holds no on or off state, so a click must not toggle it.
    getButton().setClickingTogglesState (! isTrigger);

    // The presence of "Required" sets this, not its value. checkState() looks at it only when
    // required is true.
    if (auto* o = d.getDynamicObject(); o != nullptr && o->hasProperty (ids::Required))
        requireTick = true;
}

// The editor is still alive here, because the base destructor that lets go of it runs afterwards.
Button::~Button()
{
    if (editor != nullptr)
        getButton().removeListener (this);
}

Dialog::PropertyList Button::createDefaultProperties() const
{
    return { { ids::Text, juce::var ("Label") }, { ids::ID, juce::var ("tickId") }, { ids::Help, juce::var ("") }, { ids::Required, juce::var (false) } };
}

void Button::loadProperties()
{
    LabelledComponent::loadProperties();
    isTrigger = (bool) description[ids::Trigger];
    getButton().setClickingTogglesState (! isTrigger);

    if (auto* o = description.getDynamicObject(); o != nullptr && o->hasProperty (ids::Required))
        requireTick = true;
}

// Besides showing the value, this finds out whether the button stands alone or belongs to a radio
// group. Both the meaning of the stored value and the check depend on that.
void Button::refreshContent()
{
    LabelledComponent::refreshContent();

    // The path is made again with the dialog at hand, so an icon that refers to a text of the
    // State is resolved now.
    if (auto* shape = dynamic_cast<QuorShapeButton*> (editor.get()))
    {
        ButtonIconFactory f (&ownerDialog, description);
        const auto p = f.createPath ({});
        shape->setShapes (p, p);
        shape->offColour = ownerDialog.styleData.textColour;
        shape->onColour = ownerDialog.styleData.headlineColour;
        shape->addSelfAsListener();
        shape->refreshShape();
    }

    if (dynamic_cast<juce::TextButton*> (editor.get()) != nullptr)
        getButton().setButtonText (description[ids::Text].toString());

    // The radio group: every Button element with the same id under the first non-element ancestor.
    radioGroup.clear();
    radioIndex = -1;
    juce::Component* top = getParentComponent();

    // Climbs past all page elements, so buttons in different containers of one page can form a
    // group.
    while (top != nullptr && dynamic_cast<Dialog::PageBase*> (top) != nullptr)
        top = top->getParentComponent();

    juce::Array<juce::Button*> collected;

    if (top != nullptr)
        PageBase::callRecursive (top, [&] (PageBase* p) {
            if (auto* b = dynamic_cast<Button*> (p); b != nullptr && b->getElementId() == elementId)
                collected.add (&b->getButton());
            // Returning false keeps the search going, as the whole group is wanted; the search for
            // a trigger's action returns true to stop at its first hit.
            return false;
        });

    if (collected.size() < 2)
    {
        // Alone, the button holds true or false, and false when nothing is stored.
        getButton().setToggleState ((bool) readValue (false), juce::dontSendNotification);
    }
    else
    {
        // In a group the shared value is the position of the chosen button: with three buttons and
        // the value 1, the second is on. The default of -1 matches no position and leaves them all
        // off.
        radioGroup = collected;
        radioIndex = radioGroup.indexOf (&getButton());
        const int index = (int) readValue (-1);

        for (int i = 0; i < radioGroup.size(); ++i)
            radioGroup[i]->setToggleState (i == index, juce::dontSendNotification);
    }

    // Later refreshes find the flag set and keep the existing registration.
    if (! listening)
    {
        getButton().addListener (this);
        listening = true;
    }

    getButton().setColour (juce::ToggleButton::tickColourId, Dialog::getDefaultFont (*this).second);
}

// A trigger stores true, performs its action and ends there, without a "click" event. Other
// buttons store their value, bring the group into line and then fire the event.
void Button::buttonClicked (juce::Button* b)
{
    if (isTrigger)
    {
        storeValue (true);

        // A trigger performs the first action that shares its id.
        factory::Action* action = nullptr;
        // Searches the whole dialog, so the action need not be near its button.
        PageBase::callRecursive (&ownerDialog, [&] (PageBase* p) {
            if (auto* a = dynamic_cast<factory::Action*> (p); a != nullptr && a->getElementId() == elementId)
                action = a;
            return action != nullptr;
        });

        if (action != nullptr)
            action->perform();

        return;
    }

    // A radio group may have been made by siblings built after this element's refresh.
    if (radioGroup.isEmpty())
        if (auto* parent = getParentComponent())
        {
            juce::Array<juce::Button*> collected;
            // Looks below the direct parent, a narrower search than the one in refreshContent().
            PageBase::callRecursive (parent, [&] (PageBase* p) {
                if (auto* other = dynamic_cast<Button*> (p); other != nullptr && other->getElementId() == elementId)
                    collected.add (&other->getButton());
                return false;
            });

            if (collected.size() >= 2)
            {
                radioGroup = collected;
                radioIndex = radioGroup.indexOf (&getButton());
            }
        }

    // A group stores the position of the clicked button, a single button its own state.
    if (! radioGroup.isEmpty())
        storeValue (radioGroup.indexOf (b));
    else
        storeValue (b->getToggleState());

    for (auto* other : radioGroup)
    {
        // No notification is sent, so switching the others does not come back here as further
        // clicks. For a single button the group is empty and the loop does nothing.
        other->setToggleState (other == b, juce::dontSendNotification);

        if (auto* shape = dynamic_cast<QuorShapeButton*> (other))
            shape->setToggleStateAndUpdateIcon (other == b, true);
    }

    // Comes last so that a handler sees the stored value and the finished group.
    fireValueEvent ("click");
}

// A group and a single button follow different rules, told apart by radioIndex from the last
// refresh: -1 means single.
juce::Result Button::checkState (const juce::var&)
{
    if (isTrigger)
        return juce::Result::ok();

    if (required)
    {
        // A required group passes as soon as one of its buttons is on, whichever of them is being
        // checked.
        if (radioIndex != -1)
        {
            if (std::none_of (radioGroup.begin(), radioGroup.end(), [] (juce::Button* b) { return b->getToggleState(); }))
                return juce::Result::fail ("You need to select one option");
        }
        else if (getButton().getToggleState() != requireTick)
        {
            return juce::Result::fail ("You need to tick this button");
        }
    }

    if (radioIndex == -1)
    {
        storeValue (getButton().getToggleState());
        return juce::Result::ok();
    }

    // The group shares one id, so a button that is off must not store anything: with the second of
    // three on, that button alone writes its index 1, and the others leave it alone.
    if (getButton().getToggleState())
        storeValue (radioIndex);

    return juce::Result::ok();
}

// --- Choice ------------------------------------------------------------------------------------

Choice::Choice (Dialog& owner, int width, const juce::var& d)
    : LabelledComponent (owner, width, d, new SubmenuComboBox (""))
{
    // The position in this list is the mode: "Text" is 0, "Index" 1 and "ID" 2. An unknown word
    // gives -1, and then the value is neither shown nor stored.
    if (auto* o = d.getDynamicObject(); o != nullptr && o->hasProperty (ids::ValueMode))
        valueMode = juce::StringArray { "Text", "Index", "ID" }.indexOf (d[ids::ValueMode].toString());

    Choice::loadProperties();
    useCustomPopup = (bool) d[ids::Custom];
    getComboBox().setUseCustomPopup (useCustomPopup);
    GlobalQuorLookAndFeel::setDefaultColours (getComboBox());
    Helpers::writeSelectorsToProperties (&getComboBox(), { "select" });
}

Dialog::PropertyList Choice::createDefaultProperties() const
{
    return { { ids::Text, juce::var ("Label") }, { ids::ID, juce::var ("choiceId") }, { ids::Help, juce::var ("") },
             { ids::Items, juce::Array<juce::var> { "Option 1", "Option 2" } } };
}

// Refilling drops the selection, so refreshContent() has to set it again from the stored value.
// The clearing sends no notification, or it would be taken for a choice by the user.
void Choice::loadProperties()
{
    LabelledComponent::loadProperties();
    auto& cb = getComboBox();
    cb.clear (juce::dontSendNotification);
    // Ids start at 1 because a combo box uses 0 for "nothing selected".
    cb.addItemList (getItemList(), 1);

    if (useCustomPopup)
        cb.rebuildPopupMenu();
}

void Choice::refreshContent()
{
    LabelledComponent::refreshContent();
    const auto value = readValue();
    auto& cb = getComboBox();
    cb.setTextWhenNothingSelected (description[ids::EmptyText].toString());
    // Stores before firing, so that a handler of "change" reads the new value.
    cb.onChange = [this] {
        storeSelection();
        fireValueEvent ("change");
    };

    // The counterpart of storeSelection(): both have to treat a mode alike, or a stored value
    // would not come back as the same choice.
    switch (valueMode)
    {
        case 0: cb.setText (value.toString(), juce::dontSendNotification); break;
        case 1:
        {
            const int index = (int) value;
            // Index 1 of two plain items selects the item with id 2. An index out of range becomes
            // id 0, which clears the selection.
            cb.setSelectedId (juce::isPositiveAndBelow (index, cb.getNumItems()) ? cb.getItemId (index) : 0, juce::dontSendNotification);
            break;
        }
        case 2: cb.setSelectedId ((int) value, juce::dontSendNotification); break;
        default: break;
    }

    cb.refreshTickState();
}

// With nothing selected, "Index" stores -1 and "ID" stores 0; refreshContent() turns both back
// into an empty selection.
void Choice::storeSelection()
{
    auto& cb = getComboBox();

    switch (valueMode)
    {
        case 0: storeValue (cb.getText()); break;
        case 1: storeValue (cb.getSelectedItemIndex()); break;
        case 2: storeValue (cb.getSelectedId()); break;
        default: break;
    }
}

// Does not fail. Storing here puts a choice into the state that was shown but never changed by the
// user.
juce::Result Choice::checkState (const juce::var&)
{
    storeSelection();
    return juce::Result::ok();
}

// --- ColourChooser -----------------------------------------------------------------------------

ColourChooser::ColourChooser (Dialog& owner, int width, const juce::var& d)
    : LabelledComponent (owner, width, d,
                         new juce::ColourSelector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                                   | juce::ColourSelector::editableColour | juce::ColourSelector::showColourspace,
                                                   2, 0))
{
    auto& selector = getSelector();
    selector.setCurrentColour (juce::Colours::white, juce::dontSendNotification);
    // The selector gets a look of its own, so the dialog's look and feel does not reach it.
    selectorLook = std::make_unique<juce::LookAndFeel_V4>();
    selector.setLookAndFeel (selectorLook.get());
    selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colour (0x00000000));
    selector.addChangeListener (this);
    Helpers::appendStyleText (selector, "height: 130px");
}

// Both calls need the selector alive. selectorLook is destroyed before the base releases the
// selector, so the selector must stop using it now.
ColourChooser::~ColourChooser()
{
    getSelector().removeChangeListener (this);
    getSelector().setLookAndFeel (nullptr);
}

void ColourChooser::refreshContent()
{
    LabelledComponent::refreshContent();
    // Keeps the low 32 bits, so a colour stored as a negative number works too: -1 becomes
    // 0xffffffff, opaque white. With no value the result is 0, fully transparent black.
    const auto argb = (juce::uint32) ((juce::int64) readValue() & 0xffffffff);
    getSelector().setCurrentColour (juce::Colour (argb), juce::sendNotificationAsync);

    // An unchanged colour posts nothing: the shown colour is stored now.
    if (getSelector().getCurrentColour().getARGB() == argb)
        storeValue ((juce::int64) argb);
}

void ColourChooser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The step through int64 keeps opaque colours positive; 0xffffffff is 4294967295, too large
    // for a signed 32-bit integer.
    storeValue ((juce::int64) getSelector().getCurrentColour().getARGB());
}

// --- CodeEditor ----------------------------------------------------------------------------------

CodeEditor::CodeEditor (Dialog& owner, int width, const juce::var& d)
    : LabelledComponent (owner, width, d, new juce::CodeEditorComponent (document, nullptr))
{
    // The editor shows and edits the document; the element keeps its text as the value.
    auto* e = &getCodeEditor();
    syntax = d[ids::Syntax].toString();
    Helpers::setInlineStyle (*e, "height: 360px;");
    e->setFont (FrameworkFonts::getSourceCodeProRegular (14.0f));
    setSize (width, 360);
}

CodeEditor::~CodeEditor()
{
    // The editor refers to the document, which goes after the element's bases.
    removeChildComponent (editor.get());
    // Leaves the pointer null, which the base destructor tests for.
    editor.reset();
}

// Replaces the whole document with the stored value. Typing does not store anything here, so text
// entered since the last check is lost on a refresh.
void CodeEditor::refreshContent()
{
    LabelledComponent::refreshContent();
    syntax = description[ids::Syntax].toString();
    document.replaceAllContent (readValue().toString());
}

// The one place where the edited text is stored.
juce::Result CodeEditor::checkState (const juce::var&)
{
    storeValue (document.getAllContent());
    return juce::Result::ok();
}

// --- TextInput -----------------------------------------------------------------------------------

TextInput::TextInput (Dialog& owner, int width, const juce::var& d)
    : LabelledComponent (owner, width, d, new juce::TextEditor())
{
    auto& te = getTextEditor();
    parseArray = (bool) d[ids::ParseArray];

    if (auto* o = d.getDynamicObject(); o != nullptr && o->hasProperty (ids::EmptyText))
    {
        emptyText = d[ids::EmptyText].toString();
        te.setTextToShowWhenEmpty (emptyText, te.findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x80));
    }

    Helpers::writeSelectorsToProperties (&te, { "input" });
    te.addListener (this);
    te.addKeyListener (this);
    // Has to come before the height below, as it decides whether the editor is multi-line.
    TextInput::loadProperties();

    // Used by the multi-line form alone; 80 applies when the JSON has no "Height".
    const int height = d.getDynamicObject() != nullptr && d.getDynamicObject()->hasProperty (ids::Height) ? (int) d[ids::Height] : 80;

    if (te.isMultiLine())
        Helpers::appendStyleText (te, "height:" + juce::String (height) + "px;");
    else
        resized();
}

// The timer stops first so that no late callback opens the popup again. The popup and the
// listeners go while the text editor still exists.
TextInput::~TextInput()
{
    stopTimer();
    autocomplete.reset();
    getTextEditor().removeKeyListener (this);
    getTextEditor().removeListener (this);
}

TextInput::Autocomplete::Autocomplete (TextInput& i) : input (&i)
{
    allItems = i.items;
    // May find no match and ask for dismissal while the popup is still being built. That works
    // because dismissLater() acts from the message loop, not at once.
    setInput (i.getTextEditor().getText());

    auto& editor = i.getTextEditor();
    // Twenty wider and, further down, ten further left than the editor: paint() insets its frame
    // by 10, which brings the frame flush with the editor's sides.
    setSize (editor.getWidth() + 20, 137);
    setWantsKeyboardFocus (true);

    auto* parent = i.getTopLevelComponent();
    // Lives in the top-level component so that the element's bounds do not clip it; the editor's
    // position has to be converted for that.
    parent->addAndMakeVisible (this);
    const auto p = parent->getLocalPoint (&editor, juce::Point<int>());
    setTopLeftPosition (p.x - 10, p.y + editor.getHeight());
}

// Completes the part after the last comma, ignoring case: "red, gr" searches for "gr" and finds
// "Green". Text without a comma is searched whole, and an empty part matches every item. The
// selection starts again at the top.
void TextInput::Autocomplete::setInput (const juce::String& text)
{
    const auto search = text.fromLastOccurrenceOf (",", false, false).toLowerCase().trim();
    currentItems.clear();

    for (const auto& item : allItems)
        if (search.isEmpty() || item.toLowerCase().contains (search))
            currentItems.add (item);

    firstVisibleRow = 0;
    setSelectedIndex (0);

    if (currentItems.isEmpty())
        dismissLater();
}

// Moves the visible window just far enough to include the row. If four rows fit and the first
// shown is 0, selecting row 4 makes row 1 the first. Callers have to pass a valid index, as i
// itself is not limited.
void TextInput::Autocomplete::setSelectedIndex (int i)
{
    selectedIndex = i;

    if (i < firstVisibleRow)
        firstVisibleRow = i;
    else if (i >= firstVisibleRow + numVisibleRows)
        firstVisibleRow = i - (numVisibleRows - 1);

    // Stops the window at the last full set of rows, or at 0 when fewer items exist than rows.
    firstVisibleRow = juce::jlimit (0, juce::jmax (0, currentItems.size() - numVisibleRows), firstVisibleRow);
    repaint();
}

// Puts the item in place of the part setInput() searched for: "red, gr" with "Green" becomes "red,
// Green", while text without a comma is replaced whole.
bool TextInput::Autocomplete::commit()
{
    const auto item = currentItems[selectedIndex];

    if (auto* i = input.getComponent())
    {
        const auto text = i->getTextEditor().getText();
        const auto newText = text.containsChar (',') ? text.upToLastOccurrenceOf (",", false, false) + ", " + item : item;
        // Sets the text without a change message, so the handler is called directly below to store
        // the value and restart the typing pause.
        i->getTextEditor().setText (newText, false);
        i->textEditorTextChanged (i->getTextEditor());
    }

    dismissLater();
    return true;
}

// The popup must not be deleted from inside its own key handling or constructor, so the input
// removes it later from the message loop. If the input has gone by then, nothing happens.
void TextInput::Autocomplete::dismissLater()
{
    juce::MessageManager::callAsync ([target = input] {
        if (auto* i = target.getComponent())
            i->dismissAutocomplete();
    });
}

// Handles the plain up and down keys. It returns false at either end of the list, and the key is
// then offered elsewhere.
bool TextInput::Autocomplete::navigate (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int step = key == juce::KeyPress::upKey ? -1 : (key == juce::KeyPress::downKey ? 1 : 0);

    if (step == 0)
        return false;

    // As an unsigned number a step above row 0 becomes very large, so one comparison catches both
    // ends.
    const auto next = (unsigned) (selectedIndex + step);

    if (next >= (unsigned) currentItems.size())
        return false;

    setSelectedIndex ((int) next);
    return true;
}

// Serves the popup when it has the focus itself; while the editor has it, TextInput::keyPressed()
// treats the same keys alike.
bool TextInput::Autocomplete::keyPressed (const juce::KeyPress& key)
{
    if (navigate (key))
        return true;

    if (key == juce::KeyPress::escapeKey)
    {
        dismissLater();
        return true;
    }

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::tabKey)
        return commit();

    return false;
}

// A click selects a row without committing it; that takes return or tab. Rows count from the first
// visible one, so in a list scrolled to row 3 the second line is row 4.
void TextInput::Autocomplete::mouseDown (const juce::MouseEvent& e)
{
    const int row = (e.y - 15) / rowHeight + firstVisibleRow;

    if (juce::isPositiveAndBelow (row, currentItems.size()))
        setSelectedIndex (row);
}

void TextInput::Autocomplete::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().reduced (10).toFloat();
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (inner, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (inner, 5.0f, 2.0f);

    if (input != nullptr)
        g.setFont (Dialog::getDefaultFont (*input).first);

    if (currentItems.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawText ("No items found", getLocalBounds(), juce::Justification::centred);
        return;
    }

    auto area = inner.withTrimmedTop (2.5f).withTrimmedLeft (10.0f);

    for (int r = firstVisibleRow; r < firstVisibleRow + numVisibleRows; ++r)
    {
        const auto row = area.removeFromTop ((float) rowHeight);
        const auto colour = juce::Colours::white.withAlpha ((juce::uint8) 0x99);

        if (r == selectedIndex)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (13.0f, row.getY() + 1.0f, juce::jmax (0.0f, area.getWidth() - 6.0f), rowHeight - 2.0f, 3.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
        }
        else
        {
            g.setColour (colour);
        }

        // Rows past the last match stay blank, as an index out of range yields an empty string.
        g.drawText (currentItems[r], row, juce::Justification::centredLeft);
    }
}

// An open popup is kept and filtered again instead of being replaced. Without items nothing opens.
void TextInput::showAutocomplete()
{
    if (items.isEmpty())
        return;

    if (autocomplete != nullptr)
    {
        autocomplete->setInput (getTextEditor().getText());
        return;
    }

    autocomplete = std::make_unique<Autocomplete> (*this);
}

// Deletes the popup at once, so code running inside the popup goes through dismissLater() instead.
void TextInput::dismissAutocomplete()
{
    autocomplete.reset();
}

// Sees the editor's keys before the editor does. While the popup is open, return and tab commit a
// completion and escape closes it; false hands the key on to the editor, where return means
// submit.
bool TextInput::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (autocomplete == nullptr)
        return false;

    if (autocomplete->navigate (key))
        return true;

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::tabKey)
        return autocomplete->commit();

    if (key == juce::KeyPress::escapeKey)
    {
        autocomplete->dismissLater();
        return true;
    }

    return false;
}

Dialog::PropertyList TextInput::createDefaultProperties() const
{
    return { { ids::Text, juce::var ("Label") }, { ids::ID, juce::var ("textId") }, { ids::Help, juce::var ("") }, { ids::Required, juce::var (false) }, { ids::Multiline, juce::var (false) },
             { ids::Items, juce::Array<juce::var> { "Autocomplete 1", "Autocomplete 2" } } };
}

void TextInput::loadProperties()
{
    LabelledComponent::loadProperties();
    auto& te = getTextEditor();

    if ((bool) description[ids::Multiline])
    {
        te.setReturnKeyStartsNewLine (true);
        te.setMultiLine (true, true);
        te.setFont (FrameworkFonts::getSourceCodeProRegular (14.0f));
        te.setTabKeyUsedAsCharacter (true);
    }

    if (auto* o = description.getDynamicObject(); o != nullptr && o->hasProperty (ids::Items))
    {
        // The marker "{DYNAMIC}" leaves the item list as it is instead of reading it from the
        // JSON.
        dynamicItems = description[ids::Items].toString() == "{DYNAMIC}";

        if (! dynamicItems)
            items = getItemList();
    }
}

void TextInput::refreshContent()
{
    LabelledComponent::refreshContent();
    callOnTyping = (bool) description[ids::CallOnTyping];
    auto& te = getTextEditor();

    if (te.isMultiLine())
    {
        // "Height" can raise the height but not take it below minimumMultilineHeight.
        const int h = juce::jmax (minimumMultilineHeight, description.getDynamicObject() != nullptr && description.getDynamicObject()->hasProperty (ids::Height)
                                                              ? (int) description[ids::Height] : minimumMultilineHeight);
        Helpers::setInlineStyle (*this, "height:" + juce::String (h) + "px;");
        // Beside a label the editor fills the element's height; alone it gets the same height in
        // pixels.
        const auto extra = showLabel ? juce::String ("height:100%;") : "height:" + juce::String (h) + "px;";
        Helpers::setInlineStyle (te, Helpers::getInlineStyle (&te) + "vertical-align:top;" + extra);
    }
    else
    {
        te.setFont (Dialog::getDefaultFont (*this).first);
    }

    juce::String text;
    const auto value = readValue ("");

    // An array is shown as one line, so "a" and "b" become "a, b"; getValueFromText() turns the
    // line back into a list.
    if (parseArray && value.isArray())
    {
        juce::StringArray parts;

        for (const auto& v : *value.getArray())
            parts.add (v.toString());

        text = parts.joinIntoString (", ");
    }
    else
    {
        text = resolveValueText();
    }

    // Sent without notification, so a refresh neither stores the text nor starts the typing timer.
    te.setText (text, juce::dontSendNotification);

    if (auto* d = findParentComponentOfClass<Dialog>())
    {
        te.setColour (juce::TextEditor::focusedOutlineColourId, d->styleData.headlineColour);
        te.setColour (juce::TextEditor::highlightColourId, d->styleData.headlineColour.withAlpha (0.4f));
    }

    // Comes after the text is set, so that the caret lands behind it.
    if ((bool) description[ids::Autofocus])
    {
        te.moveCaretToEnd();
        te.grabKeyboardFocus();
    }
}

juce::var TextInput::getValueFromText() const
{
    const auto text = getTextEditor().getText();
    return parseArray ? Dialog::parseCommaList (text) : juce::var (text);
}

// The value is stored on every change, while the event and the completions wait for a pause: each
// change starts the countdown again.
void TextInput::textEditorTextChanged (juce::TextEditor&)
{
    storeValue (getValueFromText());
    startTimer (typingPauseMs);
}

// Stopping the timer first makes this run once per pause.
void TextInput::timerCallback()
{
    stopTimer();

    if (callOnTyping)
        fireValueEvent ("change");

    // A pause in typing opens or updates the completions; an emptied text closes them.
    if (getTextEditor().getText().isEmpty())
        dismissAutocomplete();
    else if (getTextEditor().hasKeyboardFocus (true) && ! items.isEmpty())
        showAutocomplete();
}

// Does not wait for the typing pause: the value is stored before "submit" goes out.
void TextInput::textEditorReturnKeyPressed (juce::TextEditor&)
{
    storeValue (getValueFromText());
    fireValueEvent ("submit");
}

// A required but empty text fails before anything is stored. Spaces alone count as text.
juce::Result TextInput::checkState (const juce::var&)
{
    if (required && getTextEditor().getText().isEmpty())
        return juce::Result::fail (labelText + " must not be empty");

    storeValue (getValueFromText());
    return juce::Result::ok();
}

// --- BetterFileSelector and FileSelector ----------------------------------------------------------

BetterFileSelector::Chooser& BetterFileSelector::getChooser()
{
    // One shared pair of functions for all selectors, returned by reference so that a caller can
    // put others in their place. Both answer through a callback, and where no window can be shown
    // they answer at once, as if the user had cancelled.
    static Chooser chooser {
        [] (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
            std::function<void (const juce::File&)> done) {
            if (! WindowScreen::isAvailableFor (title))
                return done (juce::File());

            auto chooser = std::make_shared<juce::FileChooser> (title, start, patterns, true);
            // The callback holds the shared pointer, which keeps the chooser alive until the user
            // has answered; launchAsync() returns long before that.
            chooser->launchAsync (flags, [chooser, done] (const juce::FileChooser& fc) { done (fc.getResult()); });
        },
        [] (const juce::String& title, const juce::String& message, std::function<void (bool)> done) {
            if (! WindowScreen::isAvailableFor (title + ": " + message))
                return done (false);

            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, {}, {}, nullptr,
                                                juce::ModalCallbackFunction::create ([done] (int r) { done (r != 0); }));
        }
    };
    return chooser;
}

BetterFileSelector::BetterFileSelector (const juce::String& title, bool dir, bool save, const juce::String& wc)
    : FlexboxComponent (Selector (".fileselector")), isDirectory (dir), saveFile (save), wildcard (wc)
{
    setName (title);
    addFlexChild (pathEditor);
    addFlexChild (browseButton);
    setDefaultStyleText ("display: flex; gap: 10px; height: auto; flex-grow: 1;");
    Helpers::writeDefaultStyle (pathEditor, "flex-grow: 1; height: 100%;");
    Helpers::writeSelectorsToProperties (&pathEditor, { "input" });
    pathEditor.setTextToShowWhenEmpty (dir ? "No folder selected" : "No file selected", juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    pathEditor.setSelectAllWhenFocused (true);
    pathEditor.setEscapeAndReturnKeysConsumed (true);
    pathEditor.setTabKeyUsedAsCharacter (false);

    browseButton.onClick = [this] { browse(); };
    // Takes a typed path when return is pressed. Anything but an absolute path is ignored and
    // stays in the field.
    pathEditor.onReturnKey = [this] {
        const auto text = pathEditor.getText().trim();

        if (juce::File::isAbsolutePath (text))
            setCurrentFile (juce::File (text), juce::sendNotificationSync);
    };
}

// Sends a message for a real change only: a path that differs just in case counts as the same
// file, and neither the field nor the listeners are touched.
void BetterFileSelector::setCurrentFile (const juce::File& f, juce::NotificationType n)
{
    if (f.getFullPathName().equalsIgnoreCase (currentFile.getFullPathName()))
        return;

    currentFile = f;
    pathEditor.setText (f.getFullPathName(), juce::dontSendNotification);
    fileBroadcaster.sendMessage (n, f);
}

void BetterFileSelector::browse()
{
    const auto patterns = wildcard.trim().isEmpty() ? juce::String ("*") : wildcard;
    // The answer arrives later, when this selector may already be deleted, so the callbacks hold a
    // weak reference and test it.
    juce::WeakReference<BetterFileSelector> weak (this);

    if (isDirectory)
    {
        getChooser().chooseFile ("Select directory", currentFile, patterns,
                                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                 [weak] (const juce::File& f) {
                                     auto* self = weak.get();

                                     // An empty file means the user cancelled; the current choice
                                     // stays.
                                     if (self == nullptr || f == juce::File())
                                         return;

                                     const bool hasContent = FolderEntries::hasVisibleEntry (f);

                                     // A folder to save into that already has visible entries
                                     // needs the user's consent. The question is a second wait,
                                     // which is why its callback tests the weak reference again.
                                     if (self->saveFile && hasContent)
                                     {
                                         getChooser().ask ("Use existing directory",
                                                           "The directory you've selected is not empty. Do you want to use it anyway?",
                                                           [weak, f] (bool ok) {
                                                               if (auto* again = weak.get(); again != nullptr && ok)
                                                                   again->setCurrentFile (f, juce::sendNotificationAsync);
                                                           });
                                         return;
                                     }

                                     self->setCurrentFile (f, juce::sendNotificationAsync);
                                 });
        return;
    }

    // Saving warns before an existing file is overwritten.
    const int flags = saveFile ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting)
                               : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    getChooser().chooseFile (saveFile ? "Select file to save" : "Select file to open", currentFile, patterns, flags,
                             [weak] (const juce::File& f) {
                                 if (auto* self = weak.get(); self != nullptr && f != juce::File())
                                     self->setCurrentFile (f, juce::sendNotificationAsync);
                             });
}

FileSelector::FileSelector (Dialog& owner, int width, const juce::var& d)
    : LabelledComponent (owner, width, d,
                         new BetterFileSelector (d[ids::Text].toString().isNotEmpty() ? d[ids::Text].toString()
                                                                                       : ((bool) d[ids::Directory] ? "Directory" : "File"),
                                                 (bool) d[ids::Directory], (bool) d[ids::SaveFile], d[ids::Wildcard].toString()))
{
    isDirectory = (bool) d[ids::Directory];
    // A newly chosen file is stored as its full path before "submit" is fired.
    getSelector().fileBroadcaster.addListener (*this, [] (FileSelector& fs, juce::File f) {
        fs.storeValue (f.getFullPathName());
        fs.fireValueEvent ("submit");
    }, false);
}

Dialog::PropertyList FileSelector::createDefaultProperties() const
{
    return { { ids::Directory, juce::var (true) }, { ids::ID, juce::var ("fileId") }, { ids::Wildcard, juce::var ("*.*") }, { ids::SaveFile, juce::var (true) } };
}

// Accepts a path as text or a number for one of JUCE's special locations. Anything else, and a
// relative path, empties the selector.
void FileSelector::refreshContent()
{
    LabelledComponent::refreshContent();
    auto& sel = getSelector();
    sel.pathEditor.setFont (Dialog::getDefaultFont (*this).first);
    sel.pathEditor.setIndents (8, 8);

    const auto value = readValue();
    juce::File f;

    if (value.isString())
    {
        auto text = value.toString();

        // Puts in values of the global state: with "root" set to "/data", the text "$root/out"
        // becomes "/data/out".
        if (auto* s = ownerDialog.getState(); s != nullptr && text.containsChar ('$'))
            if (auto* o = s->globalState.getDynamicObject())
                for (const auto& p : o->getProperties())
                    text = text.replace ("$" + p.name.toString(), p.value.toString());

        if (juce::File::isAbsolutePath (text))
            f = juce::File (text);
    }
    else if (value.isInt() || value.isInt64())
    {
        f = juce::File::getSpecialLocation ((juce::File::SpecialLocationType) (int) value);
    }

    sel.setCurrentFile (f, juce::dontSendNotification);
}

// The chosen file comes first. The typed text is used when there is none, for example when a path
// was typed without pressing return.
juce::File FileSelector::getCheckedFile() const
{
    auto& sel = getSelector();
    auto f = sel.currentFile;

    // Typed text counts only as an absolute path: a relative one would land wherever the
    // program happens to run.
    if (f == juce::File())
    {
        const auto text = sel.pathEditor.getText().trim();

        if (juce::File::isAbsolutePath (text))
            f = juce::File (text);
    }

    return f;
}

// Checks the chosen or typed path in steps: a relative path fails, a missing folder may be
// created, and an existing target is stored. What remains is a missing or empty target, which
// matters only if the selector is required.
juce::Result FileSelector::checkState (const juce::var&)
{
    const auto f = getCheckedFile();
    // True when text was typed that gave no file, such as "music/a.wav". This fails even where the
    // selector is optional.
    const bool typedRelative = f == juce::File() && getSelector().pathEditor.getText().trim().isNotEmpty();

    if (typedRelative)
        return juce::Result::fail ("You need to enter a full path");

    // The folder is made only when the page is left, never by a refresh check (F5).
    if (isDirectory && f != juce::File() && ! f.isDirectory() && ownerDialog.isLeavingPage())
        f.createDirectory();

    // The path must exist and must not be a root folder, which JUCE reports as its own parent.
    const bool valid = f != juce::File() && f.getParentDirectory() != f && f.exists();

    // What the user picks here is the dialog's to write (and a folder, to write into).
    auto* state = ownerDialog.getState();

    if (valid)
    {
        storeValue (f.getFullPathName());

        if (state != nullptr)
            state->addOwnFolder (f);

        return juce::Result::ok();
    }

    if (required)
    {
        // A file to be saved need not exist yet, so a required selector passes once a path is
        // given.
        if ((bool) description[ids::SaveFile] && f != juce::File())
        {
            if (state != nullptr)
                state->addOwnFolder (f);

            return juce::Result::ok();
        }

        return juce::Result::fail ("You need to select a " + juce::String (isDirectory ? "directory" : "file"));
    }

    // An optional selector passes without a usable file and leaves the stored value as it was.
    return juce::Result::ok();
}

} // namespace quor::multipage::factory
