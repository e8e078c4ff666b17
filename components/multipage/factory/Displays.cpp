/*
 * Shows things the user reads and does not edit: the event log, styled text, images and HTML
 * markup. The console listens to the State's logger and appends to a document, while the page
 * elements take their source from their JSON on each refresh, either directly or as an asset of
 * the State. A source that cannot be used is reported at the element. The console and the image
 * provider hold the State weakly, since it can go before they do.
 */
#include "components/multipage/factory/Displays.h"

#include "components/multipage/AssetProblems.h"
#include "components/multipage/HtmlParser.h"
#include "components/multipage/PropertyIds.h"
#include "tools/markdown/MarkdownLink.h"

namespace quor::multipage
{

EventConsole::ConsoleEditor::ConsoleEditor (juce::CodeDocument& d) : juce::CodeEditorComponent (d, nullptr)
{
    setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    setLineNumbersShown (false);
    setColour (backgroundColourId, juce::Colour (0xff161616));
    setColour (defaultTextColourId, juce::Colour (0xff999999));
    setColour (highlightColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    setReadOnly (true);
}

void EventConsole::ConsoleEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.addItem (clearConsoleItem, "Clear console");
    juce::CodeEditorComponent::addPopupMenuItems (menu, e);
}

// The base class handles its own item ids first. Clearing goes through the document, which the
// editor's read-only mode does not block.
void EventConsole::ConsoleEditor::performPopupMenuAction (int menuItemID)
{
    juce::CodeEditorComponent::performPopupMenuAction (menuItemID);

    if (menuItemID == clearConsoleItem)
        getDocument().replaceAllContent ({});
}

EventConsole::EventConsole (State& s) : state (&s)
{
    setName ("Console");
    // Log lines enter through the document, which records insertions for undo. Limits of zero keep
    // that history from growing with the log.
    document.getUndoManager().clearUndoHistory();
    document.getUndoManager().setMaxNumberOfStoredUnits (0, 0);
    addAndMakeVisible (editor);
    s.numConsoles.fetch_add (1);
    s.eventLogger.addListener (*this, &EventConsole::logMessage);
}

// Undoes the constructor's registration and count, provided the State still exists. If it went
// first, there is nothing to give back.
EventConsole::~EventConsole()
{
    if (auto* s = state.get())
    {
        s->eventLogger.removeListener (*this);
        s->numConsoles.fetch_sub (1);
    }

    // Turns weak references to this console null before its members are destroyed.
    masterReference.clear();
}

// The line break goes in front of the message, so "a" and "b" after a clear give an empty first
// line, then "a", then "b". Moving the caret to the end keeps the newest line in view.
void EventConsole::logMessage (EventConsole& console, MessageType type, const juce::String& message)
{
    auto& doc = console.document;

    if (type == MessageType::Clear)
        doc.replaceAllContent ({});
    else
        doc.insertText (doc.getNumCharacters(), "\n" + message);

    console.editor.moveCaretToEnd (false);
    console.editor.scrollToKeepCaretOnScreen();
}

} // namespace quor::multipage

namespace quor::multipage::factory
{

namespace ids = property_ids;

juce::Identifier AssetImageProvider::getId() const
{
    static const juce::Identifier id ("AssetImageProvider");
    return id;
}

juce::Image AssetImageProvider::getImage (const MarkdownLink& link, float width)
{
    auto* s = state.get();

    // Written as a negated comparison so that a width that is not a number is refused too.
    if (s == nullptr || ! (width >= 1.0f))
        return {};

    // Drops the leading slash: the link "/logo" looks for the asset id "logo".
    const auto id = link.toString (MarkdownLink::UrlOnly).substring (1);

    for (auto* a : s->assets)
    {
        if (a->type != Asset::Type::Image || a->id != id)
            continue;

        // The address of the asset's bytes serves as the cache key, so later calls find the
        // decoded image for as long as the cache holds it.
        const auto hash = (juce::int64) (juce::pointer_sized_int) a->data.getData();
        auto img = juce::ImageCache::getFromHashCode (hash);

        if (! img.isValid())
        {
            img = a->toImage();

            if (img.isValid())
                juce::ImageCache::addImageToCache (img, hash);
        }

        if (! img.isValid())
            return {};

        const auto w = juce::roundToInt (width);
        // Keeps the proportions: an image of 200 by 100 at width 50 becomes 25 high.
        const auto h = juce::roundToInt ((double) width / (double) img.getWidth() * (double) img.getHeight());

        if (w == img.getWidth() && h == img.getHeight())
            return img;

        // A very flat image can round to a height of 0, as 1000 by 1 does at width 100; one pixel
        // is the least.
        return img.rescaled (juce::jmax (1, w), juce::jmax (1, h));
    }

    return {};
}

//==============================================================================
SimpleText::SimpleText (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    auto* text = addTextElement ({}, object[ids::Text].toString());
    turnIntoWrapper();
    applyClassAndStyle (true);
    // The element is at least 20 high, also when no text display was made.
    setSize (width, text != nullptr ? juce::jmax (text->getHeight(), 20) : 20);
}

void SimpleText::refreshContent()
{
    initialiseBase();

    // Relies on the display made in the constructor being the first child. If something else is
    // there, the text stays unchanged.
    if (auto* t = dynamic_cast<SimpleTextDisplay*> (getChildComponent (0)))
        if (t->text != description[ids::Text].toString())
            t->setText (description[ids::Text].toString());
}


//==============================================================================
Image::Image (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    setSize (width, 0);
    addFlexChild (image);
    setDefaultStyleText ("display:flex;gap:0px;width:100%;height:100px;");
    Helpers::writeDefaultStyle (image, "width:100%;height:100%;");
}

// A web address is handed to the image component. Other sources are looked up in the State;
// without one, the image is emptied and no problem is shown.
void Image::refreshContent()
{
    const auto source = description[ids::Source].toString();

    if (juce::URL::isProbablyAWebsiteURL (source))
    {
        image.loadImage (juce::URL (source));
        return;
    }

    juce::Image img;
    juce::String problem;

    if (auto* s = ownerDialog.getState())
    {
        img = s->loadImage (source);
        problem = describeAssetProblem (*s, source, Asset::Type::Image);
    }

    image.setImage (img);

    // A missing or broken asset says so where the image would be, not only in the log.
    showAssetProblem (problem);
}

//==============================================================================
HtmlElement::HtmlElement (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    setDefaultStyleText ("width: 100%; height: auto;display:flex;");
    setSize (width, 0);
}

// Builds the content anew on each call. The old children go first, so missing code, a missing
// State or a failed parse leaves the element empty.
void HtmlElement::refreshContent()
{
    initialiseBase();
    children.clear();

    auto code = description[ids::Code].toString();
    auto* s = ownerDialog.getState();

    if (s == nullptr)
        return;

    // A single "$" is enough here to mean a text asset; MarkdownText asks for "${".
    if (code.startsWithChar ('$'))
    {
        if (auto problem = describeAssetProblem (*s, code, Asset::Type::Text); problem.isNotEmpty())
        {
            showAssetProblem (problem);
            return;
        }

        code = s->loadText (code, true);
    }

    juce::String error;
    const auto xml = HtmlParser::parseMarkup (code, error);

    // Markup the XML reader refuses shows nothing, as before; markup refused for its depth says why.
    if (xml == nullptr)
    {
        // Recognises the case by how the parser's message begins, so a change to that wording has
        // to be made here as well.
        if (error.startsWith ("The markup is nested"))
        {
            ownerDialog.setCurrentErrorElement (this);
            toggleHelpPopup (error);
        }

        return;
    }

    HtmlParser parser;
    HtmlParser::ParsedMarkup markup;
    juce::var converted;
    std::unique_ptr<simple_css::StyleSheet::Collection::DataProvider> provider (ownerDialog.createDataProvider());
    // Fills both the element description and the markup's head data. The head is applied before
    // the elements are created, and an error there is shown without stopping the elements from
    // being built.
    parser.convert (converted, provider.get(), markup, *xml);

    if (auto r = markup.apply (provider.get(), *s, describeScriptElement (description)); r.failed())
    {
        s->logMessage (MessageType::Script, "ERROR: " + r.getErrorMessage());
        ownerDialog.setCurrentErrorElement (this);
        toggleHelpPopup (r.getErrorMessage());
    }

    Factory registry;

    if (auto info = registry.create (converted))
    {
        if (auto element = info->create (ownerDialog, getWidth()))
        {
            auto* child = children.add (element.release());
            addFlexChild (*child);
            // This element is no Container, so it has to refresh the child itself.
            child->refreshContent();
        }
    }
}

//==============================================================================
EventLogger::EventLogger (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    // The console takes the State by reference, so this element needs a dialog that has one.
    jassert (d.getState() != nullptr);
    console = std::make_unique<EventConsole> (*d.getState());
    addAndMakeVisible (*console);
    setSize (width, 200);
}

void EventLogger::resized()
{
    console->setBounds (getLocalBounds());
}

} // namespace quor::multipage::factory
