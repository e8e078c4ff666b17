#pragma once

#include "components/multipage/MultipageDialog.h"
#include "tools/markdown/MarkdownParser.h"
#include "tools/simple_css/CSSImage.h"

namespace quor::multipage
{

/** A read-only view of the State's event log: each message on a line of its own, emptied by a
    clear message and by its context menu's "Clear console". Counts itself into the State's
    console count while it exists. Message thread only. */
class EventConsole : public juce::Component
{
public:
    class ConsoleEditor : public juce::CodeEditorComponent
    {
    public:
        explicit ConsoleEditor (juce::CodeDocument& d);
        void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
        void performPopupMenuAction (int menuItemID) override;

        static constexpr int clearConsoleItem = 90001;
    };

    explicit EventConsole (State& s);
    ~EventConsole() override;

    static void logMessage (EventConsole& console, MessageType type, const juce::String& message);

    void resized() override { editor.setBounds (getLocalBounds()); }

    juce::WeakReference<State> state;
    juce::CodeDocument document;
    ConsoleEditor editor { document };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (EventConsole)
};

} // namespace quor::multipage

namespace quor::multipage::factory
{

/** Markdown images "/id" from the dialog's image assets, fitted to the width (decoded once). */
class AssetImageProvider : public MarkdownParser::ImageProvider
{
public:
    AssetImageProvider (MarkdownParser* p, State* s) : ImageProvider (p), state (s) {}

    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new AssetImageProvider (newParser, state.get()); }
    juce::Identifier getId() const override;

private:
    juce::WeakReference<State> state;
};

/** One line of styled text ("Text", not expanded). */
class SimpleText : public Dialog::PageBase
{
public:
    SimpleText (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "SimpleText"; }
    void refreshContent() override;
    Dialog::PropertyList createDefaultProperties() const override { return { { "Text", "### funkyNode" } }; }
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
};

/** An image from a web address or a "${...}" image asset ("Source"). */
class Image : public Dialog::PageBase
{
public:
    Image (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Image"; }
    void refreshContent() override;
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }

    simple_css::CSSImage image;
};

/** A block of HTML markup ("Code", or a "$..." text asset) turned into dialog elements each time
    it is shown; a style or script error of its head marks the element and shows the message. */
class HtmlElement : public Dialog::PageBase
{
public:
    HtmlElement (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "HtmlElement"; }
    void refreshContent() override;
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }

    juce::OwnedArray<Dialog::PageBase> children;
};

/** A console of the State's event log, 200 pixels high. */
class EventLogger : public Dialog::PageBase
{
public:
    EventLogger (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "EventLogger"; }
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
    void resized() override;

    std::unique_ptr<EventConsole> console;
};

} // namespace quor::multipage::factory
