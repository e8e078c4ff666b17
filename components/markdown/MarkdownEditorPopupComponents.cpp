/*
 * Builds three small forms that turn user input into markdown for a link, an image or a table and
 * insert it into the code editor. A shared base lays out title, property rows and apply button; on
 * a click it asks the derived form for its text, inserts it, hands focus back to the editor and
 * closes the enclosing popup. The rows edit juce::Value objects that the forms read when the text
 * is built, while the picture file and the icon are read from their components. Each constructor
 * adds its rows before calling setup(), because the form's height is taken from them. The image
 * form may also copy a picture into the documentation folder before it returns its text.
 */
#include "components/markdown/MarkdownEditorPopupComponents.h"

#include "components/floating_tiles/FloatingTilePopup.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/platform/ClipboardText.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{
using Popups = MarkdownEditorPopupComponents;

namespace
{
constexpr int rowHeight = 25;

// Collects the global path sources that are also PathFactory objects; other sources are skipped,
// so the result can be empty. The pointers are borrowed: callers here neither delete nor keep
// ownership of them.
juce::Array<PathFactory*> getFactories()
{
    juce::Array<PathFactory*> factories;

    for (auto* s : MarkdownParser::GlobalPathProvider::getSources())
        if (auto* f = dynamic_cast<PathFactory*> (s))
            factories.add (f);

    return factories;
}

// The ids serve both as the shown choices and as the stored values, so the bound value holds a
// factory id. IconSelector::refresh() relies on that when it compares the value with getId(). The
// caller takes ownership, in practice by passing the row to the property panel.
juce::ChoicePropertyComponent* makeFactoryChoice (const juce::String& name, juce::Value& value)
{
    const auto ids = Popups::Base::getFactoryIds();
    juce::Array<juce::var> values;

    for (const auto& id : ids)
        values.add (id);

    auto* c = new juce::ChoicePropertyComponent (value, name, ids, values);
    c->setPreferredHeight (rowHeight);
    return c;
}

juce::TextPropertyComponent* makeText (juce::Value& value, const juce::String& name, int maxChars, bool multiLine)
{
    auto* c = new juce::TextPropertyComponent (value, name, maxChars, multiLine);
    // Set explicitly because JUCE gives a multi-line text property a taller default; here it stays
    // as high as the other rows.
    c->setPreferredHeight (rowHeight);
    return c;
}
} // namespace

//==============================================================================
Popups::Base::Base (MarkdownPreview* p, mcl::FullEditor* e) : preview (p), editor (e)
{
    addAndMakeVisible (propertyPanel);
    addAndMakeVisible (applyButton);
    applyButton.addListener (this);
    // Without this the form could not take the focus itself, and keyPressed() depends on key
    // events arriving here.
    setWantsKeyboardFocus (true);
}

// Undoes the constructor and setup(): JUCE components don't own their look and feel, so both are
// detached before it can go away.
Popups::Base::~Base()
{
    applyButton.removeListener (this);
    applyButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Call this last in a derived constructor: the content height is read once, so rows added later
// would not enlarge the form. The 40 added here is what resized() takes off again, leaving the
// panel its full content height. In ImageCreator the rows ask for 32 + 25 + 25 + 120 = 202 pixels.
void Popups::Base::setup (int width)
{
    setLookAndFeel (&plaf);
    setSize (width, propertyPanel.getTotalContentHeight() + 40);
    applyButton.setLookAndFeel (&laf);
    applyButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

// The top strip of titleHeight stays free for the title that paint() draws. The jmin and jmax
// calls keep sizes from going negative when the form is smaller than its fixed parts.
void Popups::Base::resized()
{
    auto b = getLocalBounds();
    applyButton.setBounds (b.removeFromBottom (juce::jmin (getHeight(), titleHeight)));
    propertyPanel.setBounds (0, titleHeight, getWidth(), juce::jmax (0, getHeight() - 40));
}

void Popups::Base::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (getTitle(), juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), titleHeight)),
                juce::Justification::centred, true);
}

// Return and F5 apply the form, but with shift, ctrl or alt held the key is left to the parent
// components.
bool Popups::Base::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::F5Key))
    {
        // triggerClick() posts the click, so buttonClicked(), which may delete this form, runs
        // after this handler has returned.
        applyButton.triggerClick();
        return true;
    }

    return false;
}

void Popups::Base::buttonClicked (juce::Button* b)
{
    if (b != &applyButton)
        return;

    // Fetched first, since building the text can have effects of its own: ImageCreator copies the
    // picture here and may show a message.
    const auto text = getTextToInsert();

    if (auto* e = getEditor())
    {
        e->editor.insert (text);
        // The focus moves in a later message, once the popup has been told to close. The lambda
        // captures no "this", as the form may be gone by then, and the safe pointer covers an
        // editor deleted in the meantime.
        juce::Component::SafePointer<juce::Component> target (&e->editor);
        juce::MessageManager::callAsync ([target]
        {
            if (target != nullptr && target->isShowing())
                target->grabKeyboardFocus();
        });
    }

    // Closing deletes the popup and this form with it.
    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
        popup->closePopup();
}

// Searches the preview's own image providers first, then those of its renderer, and returns the
// first match. Null means no preview or no such provider; TableCreator then adds no rows.
MarkdownParser::GlobalPathProvider* Popups::Base::findPathProvider() const
{
    auto* p = getPreview();

    if (p == nullptr)
        return nullptr;

    for (auto* provider : p->getImageProviders())
        if (auto* g = dynamic_cast<MarkdownParser::GlobalPathProvider*> (provider))
            return g;

    for (auto* provider : p->getRenderer().getImageProviders())
        if (auto* g = dynamic_cast<MarkdownParser::GlobalPathProvider*> (provider))
            return g;

    return nullptr;
}

juce::StringArray Popups::Base::getFactoryIds()
{
    juce::StringArray ids;

    for (auto* f : getFactories())
        ids.add (f->getId());

    return ids;
}

//==============================================================================
Popups::ImageCreator::FileDropper::FileDropper (const juce::File& startFolder)
    : juce::PropertyComponent ("File", 32),
      fileComponent ("File", {}, true, false, false, "*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.svg;*.SVG", {}, "Select image file")
{
    // Sets just the folder where browsing starts. The current file stays empty until the user
    // picks or types one, which getTextToInsert() treats as nothing to insert.
    fileComponent.setDefaultBrowseTarget (startFolder);
    addAndMakeVisible (fileComponent);
}

Popups::ImageCreator::IconSelector::Content::Content()
{
    iconBox.setTextWhenNothingSelected ("Select a icon factory");
    iconBox.setTextWhenNoChoicesAvailable ("Select a icon factory");
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected". The texts matter too:
    // getTextToInsert() writes them into the image URL, except for "full".
    sizeBox.addItemList ({ "32px", "48px", "64px", "full" }, 1);
    sizeBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (iconBox);
    addAndMakeVisible (sizeBox);
    iconBox.addListener (this);
}

void Popups::ImageCreator::IconSelector::Content::resized()
{
    auto b = getLocalBounds();
    iconBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    sizeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    // What is left below the two boxes, less a margin of up to 5 pixels: a content 100 high leaves
    // 100 - 48 = 52, so the area is 42 high. comboBoxChanged() fits the icon into it.
    iconArea = b.reduced (juce::jmin (5, b.getWidth() / 2), juce::jmin (5, b.getHeight() / 2)).toFloat();
}

void Popups::ImageCreator::IconSelector::Content::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colours::white);
    g.fillPath (iconPath);
}

// Redraws the sample for the chosen icon name. It also runs after refresh() has cleared a selected
// icon; the box text is then empty, so the factory is asked for the path of an empty name.
void Popups::ImageCreator::IconSelector::Content::comboBoxChanged (juce::ComboBox* b)
{
    if (b != &iconBox || currentFactory == nullptr)
        return;

    iconPath = currentFactory->createPath (iconBox.getText());
    PathFactory::fitPathInto (iconPath, iconArea);
    repaint();
}

Popups::ImageCreator::IconSelector::IconSelector (juce::Value& factory) : juce::PropertyComponent ("Icon", 120)
{
    // Shares the value with the "Icon Factory" row, so a choice made there reaches valueChanged()
    // here.
    factoryValue.referTo (factory);
    factoryValue.addListener (this);
    addAndMakeVisible (content);
}

Popups::ImageCreator::IconSelector::~IconSelector()
{
    factoryValue.removeListener (this);
}

void Popups::ImageCreator::IconSelector::valueChanged (juce::Value& v)
{
    factoryName = v.toString();
    refresh();
}

// Refills the icon list for the factory named by factoryName. An empty name leaves list and
// factory as they are, and a name that matches no factory keeps the previous one.
void Popups::ImageCreator::IconSelector::refresh()
{
    if (factoryName.isEmpty())
        return;

    for (auto* f : getFactories())
        if (f->getId() == factoryName)
            content.currentFactory = f;

    content.iconBox.clear (juce::sendNotificationAsync);

    if (auto* f = content.currentFactory)
    {
        // A factory records the names it knows as it tests them: one call lists them all.
        f->createPath ({});
        // Numbered from 1, so that a selected id of 0 still means "no icon chosen" in
        // getTextToInsert().
        content.iconBox.addItemList (f->ids, 1);
    }
}

//==============================================================================
Popups::ImageCreator::ImageCreator (MarkdownPreview* p, mcl::FullEditor* e) : Base (p, e)
{
    // The root folder comes from the preview's holder, so without a preview the form has no rows
    // and getTextToInsert() returns an empty string.
    if (p != nullptr)
    {
        auto* dropper = new FileDropper (p->getHolder().getRootDirectory());
        auto* selector = new IconSelector (factoryValue);
        fileDropper = dropper;
        iconSelector = selector;

        // The panel takes ownership of the rows. The selector and the choice row are both given
        // factoryValue, which is what links them.
        propertyPanel.addProperties ({ dropper, makeText (customFileName, "Custom file name", 255, false),
                                       makeFactoryChoice ("Icon Factory", factoryValue), selector });
    }

    setup (300);
}

// Returns the file the markdown should point to: the source itself if it already lies in
// images/custom, an existing identical file, or a new copy. On failure it returns an empty File
// and, if the failure pointer is not null, writes the reason there.
juce::File Popups::ImageCreator::copyIntoCustomFolder (const juce::File& root, const juce::File& source, const juce::String& customName,
                                                       juce::String* failure)
{
    const auto folder = root.getChildFile ("images/custom");

    if (source.isAChildOf (folder))
        return source;

    // The name the author typed is a file name in that folder, never a path out of it.
    const auto name = juce::File::createLegalFileName (customName.trim());
    // The added ".s" is the part withFileExtension() replaces, so a dot in the typed name
    // survives: "v1.2" becomes "v1.2.s" and then "v1.2.png". Without it the result would be
    // "v1.png".
    auto target = name.isNotEmpty() ? folder.getChildFile (name + ".s").withFileExtension (source.getFileExtension())
                                    : folder.getChildFile (source.getFileName());

    if (target.existsAsFile())
    {
        if (target.hasIdenticalContentTo (source))
            return target;

        // A different picture already has this name, so it is kept and the copy gets a number
        // without brackets: "cat.png" becomes "cat2.png".
        target = target.getNonexistentSibling (false);
    }

    // Through a sibling whose write is checked: JUCE's copyFileTo does not look at what its writes
    // did, so a disk that filled up half way left a cut picture that was handed out as the copy
    // (and that the next copy of it took for another picture of that name).
    // The copy is saved through a link at its name: it must still end in that folder.
    auto r = folder.createDirectory();

    // Each step runs only if the previous one succeeded, so r ends up holding the first failure.
    if (r.wasOk() && ! ResolvedPath::isBelow (target, folder))
        r = juce::Result::fail ("it leads outside " + folder.getFullPathName());

    if (r.wasOk())
        r = SiblingFileWriter::copy (source, target);

    if (r.failed())
    {
        if (failure != nullptr)
            *failure = SiblingFileWriter::describeFailure (target, r.getErrorMessage());

        return {};
    }

    return target;
}

// Links relative to the root with a leading slash, using the file name as the alternative text.
// For images/custom/cat.png below the root, makeUrl() receives "/images/custom/cat.png" and the
// text starts with "![cat](". Backslashes are replaced first because Windows paths contain them.
juce::String Popups::ImageCreator::createImageMarkdown (const juce::File& root, const juce::File& target)
{
    const auto url = MarkdownLink::makeUrl ("/" + target.getRelativePathFrom (root).replaceCharacter ('\\', '/'));
    return "![" + target.getFileNameWithoutExtension() + "](" + url + ") ";
}

juce::String Popups::ImageCreator::getTextToInsert()
{
    auto* p = getPreview();

    if (p == nullptr)
        return {};

    // A chosen icon wins over a chosen file. Icon "save" with "32px" gives
    // "![save](/images/icon_save:32px)"; with "full" the size suffix is dropped.
    if (auto* s = iconSelector.getComponent(); s != nullptr && s->content.iconBox.getSelectedId() != 0)
    {
        const auto icon = s->content.iconBox.getText();
        const auto size = ":" + s->content.sizeBox.getText();
        return "![" + icon + "](/images/icon_" + icon + (size == ":full" ? juce::String() : size) + ")";
    }

    auto* dropper = fileDropper.getComponent();

    if (dropper == nullptr)
        return {};

    const auto source = dropper->fileComponent.getCurrentFile();

    // Covers both an empty file box and a typed path that names no existing file.
    if (! source.existsAsFile())
        return {};

    const auto root = p->getHolder().getRootDirectory();
    juce::String failure;
    const auto target = copyIntoCustomFolder (root, source, customFileName.toString(), &failure);

    if (target == juce::File())
    {
        // The picture was not copied: no markdown goes in, and the user is told which file and why.
        PresetHandler::showMessageWindow ("Copy failed", "The image could not be copied: " + failure, 3);
        return {};
    }

    return createImageMarkdown (root, target);
}

//==============================================================================
Popups::LinkCreator::LinkCreator (MarkdownPreview* p, mcl::FullEditor* e) : Base (p, e)
{
    if (p != nullptr)
    {
        urlValue = p->getRenderer().getCurrentLink().toString (MarkdownLink::UrlWithExtra);

        // Clipboard text takes precedence over the link of the page shown in the preview.
        if (const auto clip = outside_data::readClipboardText(); clip.isNotEmpty())
            urlValue = clip;

        juce::String name;

        // The link name is the first selection in the editor, else the page's title keyword, else
        // "Link".
        if (e != nullptr)
            if (e->editor.getDocument().getNumSelections() > 0)
                name = e->editor.getDocument().getSelectionContent (e->editor.getDocument().getSelection (0));

        if (name.isEmpty())
            name = p->getRenderer().getFrontMatter().getTitleKeyword();

        nameValue = name.isNotEmpty() ? name : juce::String ("Link");

        propertyPanel.addProperties ({ new juce::TextPropertyComponent (nameValue, "Link Name", 255, false),
                                       new juce::TextPropertyComponent (urlValue, "Link URL", 1024, false) });
    }

    setup (500);
}

juce::String Popups::LinkCreator::getTextToInsert()
{
    return "[" + nameValue.toString() + "](" + urlValue.toString() + ")";
}

//==============================================================================
Popups::TableCreator::TableCreator (MarkdownPreview* p, mcl::FullEditor* e) : Base (p, e)
{
    if (findPathProvider() != nullptr)
        propertyPanel.addProperties ({ makeText (columnsValue, "Columns", 1024, true), makeText (rowsValue, "Number of rows", 2, false),
                                       makeFactoryChoice ("Icon table", iconTableValue) });

    setup (300);
}

// Makes one column per line of columnLines. "Name" and "Size" on two lines with a count of "2"
// give "| Name | Size |", "| --- | --- |" and two lines of "| cell | cell |". A blank line still
// makes a column, with an empty heading.
juce::String Popups::TableCreator::createTable (const juce::String& columnLines, const juce::String& rowCount)
{
    const auto columns = columnLines.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (columnLines);
    // Only leading digits count, so "12 rows" gives 12, while "-3" or "abc" gives 0 and a table
    // without body rows. Six digits at most keep the number within an int and bound the loop
    // below.
    const auto digits = rowCount.initialSectionContainingOnly ("0123456789").substring (0, 6);
    const auto rows = digits.getIntValue();

    juce::String header ("|"), separator ("|"), body ("|");

    for (const auto& c : columns)
    {
        header << " " << c.trim() << " |";
        separator << " --- |";
        body << " cell |";
    }

    juce::String table;
    table << header << "\n" << separator << "\n";

    for (int i = 0; i < rows; ++i)
        table << body << "\n";

    return table;
}

juce::String Popups::TableCreator::getTextToInsert()
{
    if (iconTableValue.toString().isNotEmpty())
        return {};

    return createTable (columnsValue.toString(), rowsValue.toString());
}

//==============================================================================
Popups::Base* Popups::create (int kind, MarkdownPreview* preview, mcl::FullEditor* editor)
{
    // The caller owns the returned form; a kind that matches none of the three gives null.
    switch (kind)
    {
        case link:  return new LinkCreator (preview, editor);
        case image: return new ImageCreator (preview, editor);
        case table: return new TableCreator (preview, editor);
        default:    return nullptr;
    }
}

} // namespace quor
