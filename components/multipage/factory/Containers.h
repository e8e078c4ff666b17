#pragma once

#include "components/multipage/MultipageDialog.h"

namespace quor::multipage
{

/** The interface of a placeholder's content, supplied by the host through the dialog. */
class PlaceholderContentBase
{
public:
    PlaceholderContentBase (Dialog& d, const juce::var& object) : dialog (d), description (object) {}
    virtual ~PlaceholderContentBase() = default;
    virtual void refreshContent() {}
    virtual juce::Result checkState (const juce::var&) { return juce::Result::ok(); }

    Dialog& dialog;
    juce::var description;
};

namespace factory
{

/** The base of elements that hold child elements: builds them from "Children" with a registry
    of its own (plus infos built in code), hands them its state object ("UseChildState" gives
    them an object of their own under the container's id) and checks them in order. */
class Container : public Dialog::PageBase
{
public:
    Container (Dialog& d, int width, const juce::var& description);
    ~Container() override;

    virtual juce::Identifier getContainerTypeName() const = 0;
    virtual juce::String applyEditedJson (Container& target, const juce::var& object);

    void refreshContent() override;
    void discardInitialValue() override;
    juce::Result checkState (const juce::var& globalState) override;

    void buildChildren();
    void addChildFromJson (const juce::var& child, bool relayout);
    void rebuildFromJson();
    void updateChildVisibility();

    /** Lays the container out again, then every container above it. */
    void relayout();

    juce::OwnedArray<Dialog::PageBase> childElements;
    juce::Array<Dialog::PageInfo::Ptr> codeChildren;
    Factory childFactory;

protected:
    void addCodeChildren();
};

/** Children in a row. */
class Column : public Container
{
public:
    Column (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Column"; }
    juce::Identifier getContainerTypeName() const override { return getStaticId(); }
    Dialog::PropertyList createDefaultProperties() const override { return { { property_ids::ID, juce::var ("columnId") } }; }
};

/** Children in a column, optionally foldable under a title bar. */
class List : public Container
{
public:
    List (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "List"; }
    juce::Identifier getContainerTypeName() const override { return getStaticId(); }
    juce::String applyEditedJson (Container& target, const juce::var& object) override;
    Dialog::PropertyList createDefaultProperties() const override;

    void refreshContent() override;
    void refreshFold();

    juce::String title;
    bool foldable = false;
    bool folded = false;
    std::unique_ptr<juce::TextButton> foldBar;
};

/** Shows the one child chosen by its value. */
class Branch : public Container
{
public:
    Branch (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Branch"; }
    juce::Identifier getContainerTypeName() const override { return getStaticId(); }
    Dialog::PropertyList createDefaultProperties() const override { return { { property_ids::ID, juce::var ("branchId") } }; }

    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;

    int selectedIndex = 0;
};

/** An empty element sized by its style sheet. */
class Spacer : public Dialog::PageBase
{
public:
    Spacer (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Spacer"; }
    void paint (juce::Graphics&) override {}
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
};

/** The content shown by a placeholder whose "ContentType" has no creator. */
class DummyContent : public juce::Component,
                     public PlaceholderContentBase
{
public:
    DummyContent (Dialog& d, const juce::var& object);
    void paint (juce::Graphics& g) override;
    juce::String contentType;
};

/** An element whose content the host supplies through the dialog. */
class Placeholder : public Dialog::PageBase
{
public:
    Placeholder (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Placeholder"; }
    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;

    std::unique_ptr<juce::Component> content;
};

/** A markdown text with "$" values of the global state put in. A small display until the
    display elements are built: it shows the expanded "Text" and checks nothing. */
class MarkdownText : public Dialog::PageBase
{
public:
    MarkdownText (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "MarkdownText"; }

    /** Every "$" + name (letters, digits, "_") replaced by the global state's value, itself
        expanded again up to a depth of 16 (so "$a" holding "$a" ends). */
    static juce::String expandVariables (const juce::String& text, State* state);

    void refreshContent() override;
    void resized() override;
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }

    SimpleMarkdownDisplay display;
};

} // namespace factory
} // namespace quor::multipage
