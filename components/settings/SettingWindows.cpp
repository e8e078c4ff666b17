/*
 * Shows settings from a value tree as editable rows, passes each accepted edit on at once, and
 * writes the files on Apply. A tab click picks categories, setContent() rebuilds the rows from
 * them and the search text, and each row edits its tree node through undoManager. The tree's
 * notice then leads to checkAndApply(), which tests the value and hands it to the data object.
 * Apply saves and sets keepEditsOnDestroy; without that flag the destructor undoes the edits step
 * by step, with the tree listener still attached so that the old values take the same way back.
 */
#include "SettingWindows.h"

#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/settings/FileNameValuePropertyComponent.h"
#include "components/settings/ToggleButtonListPropertyComponent.h"
#include "core/main_controller/PresetHandler.h"
#include "core/settings/SettingCatalogue.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
const juce::Identifier valueId ("value");

juce::Array<juce::Identifier> ids (std::initializer_list<const char*> names)
{
    juce::Array<juce::Identifier> list;

    for (auto* n : names)
        list.add (juce::Identifier (n));

    return list;
}

/** A toggle row's value: the setting stores "Yes" / "No", the toggle reads and writes bools. */
class YesNoValueSource : public juce::Value::ValueSource,
                         private juce::Value::Listener
{
public:
    // The member source shares the stored value, so a write from elsewhere, such as an undo,
    // arrives in valueChanged() and is passed on to the toggle.
    explicit YesNoValueSource (const juce::Value& stored) : source (stored) { source.addListener (this); }
    ~YesNoValueSource() override { source.removeListener (this); }

    juce::var getValue() const override { return source.getValue().toString() == "Yes"; }
    void setValue (const juce::var& newValue) override { source.setValue ((bool) newValue ? "Yes" : "No"); }

private:
    // The argument true sends the notice on at once instead of through the message queue.
    void valueChanged (juce::Value&) override { sendChangeMessage (true); }

    juce::Value source;
};

void fillShadow (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x33), 0.0f, (float) area.getY(),
                                             juce::Colours::transparentBlack, 0.0f, (float) area.getBottom(), false));
    g.fillRect (area);
}
} // namespace

//==============================================================================

SettingWindows::Content::Content()
{
    addAndMakeVisible (panel);
    panel.setLookAndFeel (&laf);
    panel.getViewport().setScrollBarThickness (13);
    fader.addScrollBarToAnimate (panel.getViewport().getVerticalScrollBar());
    laf.setFontForAll (juce::Font (14.0f));
    laf.labelWidth = 190;
}

SettingWindows::Content::~Content()
{
    // The rows go while laf still exists; a look and feel must not be destroyed while components
    // use it.
    panel.clear();
    panel.setLookAndFeel (nullptr);
}

// The lowest 3 px are kept for the shadow of the selected tab: a 40 px tab has a 37 px face. The
// pressed tint lies over the selected fill, and the text comes last so that neither covers it.
void SettingWindows::TabButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isMouseOver, bool isButtonDown)
{
    const auto full = b.getLocalBounds();
    const auto area = full.withTrimmedBottom (3);

    if (b.getToggleState())
    {
        g.setColour (juce::Colour (0xff444444));
        g.fillRect (area);
        fillShadow (g, full.withTop (area.getBottom()));
    }

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (area);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 0xff : 0xcc)));
    g.setFont (juce::Font (14.0f));
    g.drawText (b.getButtonText(), area.reduced (5), juce::Justification::centredRight, true);
}

//==============================================================================

SettingWindows::SettingWindows (QuorSettings::Data* data, juce::Array<juce::Identifier> list)
    : dataObject (data), settingsTree (data->getTree()), alaf (std::make_unique<AlertWindowLookAndFeel>())
{
    jassert (dataObject != nullptr);

    fileIds = list;

    if (fileIds.isEmpty())
        for (const auto& c : SettingCatalogue::getProductCategories())
            fileIds.add (juce::Identifier (c));

    const std::pair<juce::ToggleButton*, const char*> keyedTabs[] = { { &projectSettings, "ProjectSettings" },
                                                                      { &developmentSettings, "OtherSettings" },
                                                                      { &docSettings, "DocSettings" },
                                                                      { &sigexSettings, "SigexWorkbenchSettings" } };

    // One key category decides whether a tab is offered: without "OtherSettings" the development
    // tab stays out, whatever the list says of the other categories it shows. A tab left out gets
    // no parent, which getVisibleTabs() tests.
    for (const auto& [tab, key] : keyedTabs)
    {
        if (! fileIds.contains (juce::Identifier (key)))
            continue;

        addAndMakeVisible (tab);
        tab->addListener (this);
        tab->setLookAndFeel (&tlf);
    }

    addAndMakeVisible (allSettings);
    allSettings.addListener (this);
    allSettings.setLookAndFeel (&tlf);

    for (auto* b : { &applyButton, &cancelButton, &undoButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
        b->setLookAndFeel (alaf.get());
    }

    applyButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    undoButton.addShortcut (juce::KeyPress (122, juce::ModifierKeys::commandModifier, 90));

    for (auto* tab : { &projectSettings, &developmentSettings, &docSettings, &sigexSettings, &audioSettings, &allSettings })
        tab->setRadioGroupId (1);

    // Needed before setSize(), whose resized() places the content.
    content = std::make_unique<Content>();
    addAndMakeVisible (*content);

    addAndMakeVisible (searchBar);
    searchBar.addListener (this);
    searchBar.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.2f));
    searchBar.setFont (FrameworkFonts::getLatoRegular (13.0f));
    searchBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));

    settingsTree.addListener (this);
    dataObject->addChangeListener (this);

    setSize (windowWidth, windowHeight);
    // The synchronous notice runs buttonClicked(), which fills the panel for the first time; it
    // therefore comes after the content, the listeners and the size.
    allSettings.setToggleState (true, juce::sendNotificationSync);
}

SettingWindows::~SettingWindows()
{
    // Taken off first, so that changes reported during the undoing cannot rebuild the rows.
    dataObject->removeChangeListener (this);

    if (keepEditsOnDestroy)
    {
        settingsTree.removeListener (this);
    }
    else
    {
        // The undone values reach the engine again, so that it matches the tree.
        restoringOnClose = true;

        // Each undo() takes back one step and triggers checkAndApply(), so the tree listener stays
        // until the loop ends. A failed undo() ends the loop, which could otherwise run for ever.
        while (undoManager.canUndo())
            if (! undoManager.undo())
                break;

        settingsTree.removeListener (this);
    }

    // The rows' values refer to undoManager and their toggles to blaf, so the rows go before the
    // members do.
    content->panel.clear();
    helpButtons.clear();

    for (auto* b : { &projectSettings, &developmentSettings, &docSettings, &sigexSettings, &audioSettings, &allSettings })
        b->setLookAndFeel (nullptr);

    for (auto* b : { &applyButton, &cancelButton, &undoButton })
        b->setLookAndFeel (nullptr);
}

//==============================================================================

juce::Button* SettingWindows::getTabButton (const juce::String& text)
{
    for (auto* b : { &projectSettings, &developmentSettings, &docSettings, &sigexSettings, &audioSettings, &allSettings })
        if (b->getButtonText() == text)
            return b;

    return nullptr;
}

juce::Array<MarkdownHelpButton*> SettingWindows::getHelpButtons() const
{
    juce::Array<MarkdownHelpButton*> buttons;

    for (const auto& b : helpButtons)
        if (auto* button = b.getComponent())
            buttons.add (button);

    return buttons;
}

juce::Array<juce::ToggleButton*> SettingWindows::getVisibleTabs()
{
    // The order here is the order from top to bottom in resized().
    juce::Array<juce::ToggleButton*> tabs { &allSettings };

    for (auto* b : { &projectSettings, &developmentSettings, &docSettings, &sigexSettings, &audioSettings })
        if (b->getParentComponent() == this)
            tabs.add (b);

    return tabs;
}

void SettingWindows::setContent (juce::Array<juce::Identifier> list)
{
    // Called for a new tab, a new search text and a change of the data. The list comes by value,
    // so a caller can pass currentList itself, and it is kept so that the last two rebuild the
    // same tab.
    content->panel.clear();
    helpButtons.clear();
    currentList = list;

    for (const auto& category : list)
        fillPropertyPanel (category, content->panel);

    resized();
}

void SettingWindows::fillPropertyPanel (const juce::Identifier& category, juce::PropertyPanel& panel)
{
    const auto node = dataObject->getTree().getChildWithName (category);
    const auto search = searchBar.getText().toLowerCase();
    juce::Array<juce::PropertyComponent*> rows;

    for (auto setting : node)
    {
        // Description and id are searched in lower case: "opengl" finds UseOpenGL by its id. The
        // space keeps a single search word from matching across the join of the two.
        const auto searchText = (setting.getProperty ("description").toString() + " " + setting.getType().toString()).toLowerCase();

        if (search.isNotEmpty() && ! searchText.contains (search))
            continue;

        createPropertyComponent (setting, rows);
    }

    if (rows.isEmpty())
        return;

    panel.addSection (QuorSettings::Data::getDisplayName (category), rows, true);

    // The help buttons join the rows' parent (the section), so they are attached once the rows
    // are in it; each goes with its row.
    for (auto* row : rows)
    {
        // Gets the id back from the display name, which works as long as the two differ only by
        // spaces.
        const auto id = juce::Identifier (row->getName().removeCharacters (" "));
        const auto help = dataObject->getMarkdownText (id);

        if (help.isEmpty())
            continue;

        auto* button = new MarkdownHelpButton (15.0f);
        button->setHelpText (help);
        button->attachTo (row, MarkdownHelpButton::attachInsideLeft);
        helpButtons.add (button);
    }
}

// Picks the editor by elimination: path, toggle list, free text when there are no options, a
// choice when the first option is not "Yes", else a toggle. Options "Yes", "No" give a toggle;
// "No", "Yes" would give a choice, so the order of the options matters.
void SettingWindows::createPropertyComponent (juce::ValueTree node, juce::Array<juce::PropertyComponent*>& rows)
{
    const auto id = node.getType();
    const auto name = QuorSettings::Data::getDisplayName (id);
    // Bound to undoManager, so what a row writes can be undone.
    auto value = node.getPropertyAsValue (valueId, &undoManager);
    const auto options = dataObject->getOptionsFor (id);

    if (dataObject->isFileId (id))
    {
        const auto mode = id == juce::Identifier ("ExternalEditorPath") ? 2 : FileNameValuePropertyComponent::folderMode;
        rows.add (new FileNameValuePropertyComponent (name, juce::File(), mode, value));
        return;
    }

    if (dataObject->isToggleListId (id))
    {
        rows.add (new ToggleButtonListPropertyComponent (name, value, options));
        return;
    }

    if (options.isEmpty())
    {
        rows.add (new juce::TextPropertyComponent (value, name, 1024, name.contains ("Extra")));
        return;
    }

    if (options[0] != "Yes")
    {
        // The values are the option texts themselves, so the tree stores the chosen text and not
        // its index.
        juce::Array<juce::var> values;

        for (const auto& o : options)
            values.add (o);

        rows.add (new juce::ChoicePropertyComponent (value, name, options, values));
        return;
    }

    auto* row = new juce::BooleanPropertyComponent (juce::Value (new YesNoValueSource (value)), name, "Enabled");
    row->setColour (juce::BooleanPropertyComponent::backgroundColourId, juce::Colours::transparentBlack);
    row->setColour (juce::BooleanPropertyComponent::outlineColourId, juce::Colours::transparentBlack);

    if (auto* toggle = row->getChildComponent (0))
        toggle->setLookAndFeel (&blaf);

    rows.add (row);
}

// A result of ok can also mean that there was nothing to write: a category excluded here, without
// a file or without XML. Only a failed write returns an error, worded for the message window.
juce::Result SettingWindows::save (const juce::Identifier& category)
{
    if (category == juce::Identifier ("AudioSettings") || category == juce::Identifier ("MidiSettings")
        || category == juce::Identifier ("GeneralSettings"))
        return juce::Result::ok();

    const auto file = QuorSettings::Data::getFileForSetting (category);

    if (file == juce::File())
        return juce::Result::ok();

    const auto xml = QuorSettings::Data::createXmlForCategory (dataObject->getTree().getChildWithName (category));

    if (xml == nullptr)
        return juce::Result::ok();

    // Through the checked writer: XmlElement::writeTo put a file cut by a full disk in place of
    // the settings and answered false to nobody. A failed write keeps the old file.
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";

    if (const auto r = SiblingFileWriter::writeText (file, xml->toString (format)); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

void SettingWindows::saveAll()
{
    juce::StringArray unsaved;

    // Goes through every product category, not just the listed ones, and a failure does not stop
    // the rest; the reasons are shown together in one window.
    for (const auto& category : SettingCatalogue::getProductCategories())
        if (const auto r = save (juce::Identifier (category)); r.failed())
            unsaved.add (r.getErrorMessage());

    // Said while the window is still there; the edits stay for this session either way.
    if (! unsaved.isEmpty())
        PresetHandler::showMessageWindow ("Save failed", unsaved.joinIntoString ("\n") + "\nThe settings are used until the program ends.", 3);
}

//==============================================================================

void SettingWindows::closeLater()
{
    // Closing deletes the window: never from inside the button's own click.
    juce::Component::SafePointer<SettingWindows> safe (this);
    // The window can be deleted before the message runs, for instance when two clicks have queued
    // two calls; the pointer is then null.
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->destroy();
    });
}

// Cancel just closes and leaves the undoing to the destructor. Undo changes the tree, and the old
// value reaches the data object through the tree listener.
void SettingWindows::buttonClicked (juce::Button* b)
{
    if (b == &allSettings)
        setContent (fileIds);
    else if (b == &projectSettings)
        setContent (ids ({ "ProjectSettings", "UserSettings", "ExpansionSettings" }));
    else if (b == &developmentSettings)
        setContent (ids ({ "CompilerSettings", "ScriptingSettings", "OtherSettings" }));
    else if (b == &docSettings)
        setContent (ids ({ "DocSettings" }));
    else if (b == &sigexSettings)
        setContent (ids ({ "SigexWorkbenchSettings" }));
    else if (b == &audioSettings)
        setContent (ids ({ "AudioSettings", "MidiSettings" }));
    else if (b == &applyButton)
    {
        // Saved here rather than when the window goes, so that a failure can still be said.
        saveAll();
        // Set before closing, and also after a failed save, so that the destructor keeps the
        // edits.
        keepEditsOnDestroy = true;
        closeLater();
    }
    else if (b == &cancelButton)
        closeLater();
    else if (b == &undoButton)
        undoManager.undo();
}

void SettingWindows::textEditorTextChanged (juce::TextEditor&)
{
    setContent (currentList);
}

void SettingWindows::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // Root, category, setting: only a value two levels below the root counts.
    if (property != valueId || node.getParent().getParent() != settingsTree)
        return;

    checkAndApply (node);
}

// The notice comes while the change is still being carried out, before undoManager records it, so
// the transaction begun here is the one this edit goes into. During an undo none is begun.
void SettingWindows::checkAndApply (juce::ValueTree& node)
{
    const auto id = node.getType();
    const auto value = node[valueId];

    if (restoringOnClose)
    {
        // Undoing on close: the engine takes the old values back; a notice of the restart
        // needed for OpenGL would only confuse.
        if (id != juce::Identifier ("UseOpenGL"))
            dataObject->settingWasChanged (id, value);

        return;
    }

    // Each edit is its own step of Undo.
    if (! undoManager.isPerformingUndoRedo())
        undoManager.beginNewTransaction();

    const auto message = dataObject->checkInput (id, value);

    if (message.isEmpty())
    {
        dataObject->settingWasChanged (id, value);
        return;
    }

    // The default is written without undoManager, so it is no undo step of its own; if it differs
    // from the refused value, the write comes back here and is checked and applied like an edit.
    // If the user declines, the value stays in the tree but is not passed on.
    if (PresetHandler::showYesNoWindow ("Wrong input", message + "\nPress OK to load the default value.", 2))
        node.setProperty (valueId, dataObject->getDefaultSetting (id), nullptr);
}

void SettingWindows::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    dataObject->sendChangeMessage();
}

void SettingWindows::changeListenerCallback (SafeChangeBroadcaster*)
{
    setContent (currentList);
}

//==============================================================================

void SettingWindows::resized()
{
    // Cuts the same strips as paint(): 1 px border, title 50, search 32, bottom bar 80, tab column
    // 120. A size changed in one must change in the other.
    auto area = getLocalBounds().reduced (1);
    area.removeFromTop (50);

    auto searchRow = area.removeFromTop (32);
    searchRow.removeFromLeft (32);
    searchBar.setBounds (searchRow.withTrimmedBottom (4));

    const auto bottom = area.removeFromBottom (80);
    const auto firstSlot = bottom.getCentreX() - 120;
    int slot = 0;

    // Three 80 px slots around the centre: in a window 802 px wide the centre is 401, the first
    // slot starts at 281 and the buttons at 287, 367 and 447.
    for (auto* b : { &applyButton, &cancelButton, &undoButton })
        b->setBounds (firstSlot + 80 * slot++ + 6, bottom.getY() + (bottom.getHeight() - 30) / 2, 70, 30);

    auto column = area.removeFromLeft (120);

    for (auto* tab : getVisibleTabs())
        tab->setBounds (column.removeFromTop (40));

    const auto inner = area.reduced (10);
    content->setBounds (inner.getX(), inner.getY(), juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
}

juce::Path SettingWindows::createSearchIcon()
{
    // A magnifier: a ring with a handle, drawn upside down like the engine's icon.
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 14.0f, 14.0f);
    p.addEllipse (2.5f, 2.5f, 9.0f, 9.0f);
    // Even-odd filling makes the inner ellipse a hole, which leaves a ring 2.5 units thick.
    p.setUsingNonZeroWinding (false);
    juce::Path handle;
    handle.addRoundedRectangle (-1.5f, 0.0f, 3.0f, 9.0f, 1.5f);
    // Turned by 45 degrees, the handle starts at (12, 12), just outside the ring (7.07 from its
    // centre, radius 7), so the even-odd rule cuts nothing from it.
    handle.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f).translated (12.0f, 12.0f));
    p.addPath (handle);
    return p;
}

void SettingWindows::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff444444));

    auto area = getLocalBounds().reduced (1);

    const auto title = area.removeFromTop (50);
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (title);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f));
    g.drawText ("Settings", title, juce::Justification::centred, false);

    auto searchRow = area.removeFromTop (32);
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (searchRow.withHeight (28));
    fillShadow (g, searchRow.withTrimmedTop (28));

    const auto bottom = area.removeFromBottom (80);
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (bottom);
    fillShadow (g, bottom.withHeight (4));

    const auto column = area.removeFromLeft (120);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff333333), 0.0f, 0.0f, juce::Colour (0xff222222), 0.0f,
                                             (float) getHeight(), false));
    g.fillRect (column);

    auto icon = createSearchIcon();
    // Turning about the origin moves the icon to negative coordinates; the scale-to-fit below
    // brings it into the box and keeps its proportions.
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    const juce::Rectangle<float> iconBox ((float) searchRow.getX() + 5.0f, (float) searchRow.getCentreY() - 10.0f, 20.0f, 20.0f);
    icon.applyTransform (icon.getTransformToScaleToFit (iconBox, true));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (icon);

    // Drawn last, so that no strip covers the border.
    g.setColour (juce::Colour (0xff666666));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace quor
