#pragma once

#include "components/code_editor/FullEditor.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "components/markdown/MarkdownPreview.h"
#include "tools/markdown/MarkdownPathProvider.h"

namespace quor
{

/** The markdown editor's helper forms, shown in a floating-tile popup: an image or icon
    reference (ImageCreator), a link (LinkCreator) and a table (TableCreator). Each shows its
    title, a property panel and "Insert at position"; the button (or Return / F5) inserts the
    generated markdown into the editor at every selection and closes the popup.

    A form knows the preview the editor is coupled to (its choices come from there) and the
    editor's full code editor; either may be missing. Both are held weakly.
    Message thread only.
*/
struct MarkdownEditorPopupComponents
{
    /** Which form create() makes (the editor panel's order of its helper buttons). */
    enum Kind { link = 0, image, table };

    class Base : public juce::Component,
                 public juce::Button::Listener
    {
    public:
        Base (MarkdownPreview* preview, mcl::FullEditor* editor);
        ~Base() override;

        virtual juce::String getTextToInsert() = 0;
        virtual juce::String getTitle() const = 0;

        /** The form's look and its size: the width, the panel's content height + 40. */
        void setup (int width);

        void resized() override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;

        /** Inserts the text into the editor (every selection), gives the editor the focus
            later and closes the enclosing popup. The popup deletes this form: nothing of it
            is touched after the close. */
        void buttonClicked (juce::Button* b) override;

        juce::PropertyPanel& getPropertyPanel() noexcept { return propertyPanel; }
        juce::TextButton& getApplyButton() noexcept { return applyButton; }

        MarkdownPreview* getPreview() const noexcept { return preview.getComponent(); }
        mcl::FullEditor* getEditor() const noexcept { return editor.getComponent(); }

        /** The preview's icon provider (its own list first, then its renderer's), or null. */
        MarkdownParser::GlobalPathProvider* findPathProvider() const;

        /** The ids of the icon sets of the shared icon list. */
        static juce::StringArray getFactoryIds();

        static constexpr int titleHeight = 20;

    protected:
        PopupLookAndFeel laf;
        juce::Component::SafePointer<MarkdownPreview> preview;
        juce::Component::SafePointer<mcl::FullEditor> editor;
        QuPropertyPanelLookAndFeel plaf;
        juce::PropertyPanel propertyPanel;
        juce::TextButton applyButton { "Insert at position" };
    };

    class ImageCreator : public Base
    {
    public:
        class FileDropper : public juce::PropertyComponent
        {
        public:
            explicit FileDropper (const juce::File& startFolder);
            void refresh() override {}

            juce::FilenameComponent fileComponent;
        };

        class IconSelector : public juce::PropertyComponent,
                             public juce::Value::Listener
        {
        public:
            struct Content : public juce::Component,
                             public juce::ComboBox::Listener
            {
                Content();
                void resized() override;
                void paint (juce::Graphics& g) override;
                void comboBoxChanged (juce::ComboBox* b) override;

                juce::Path iconPath;
                juce::Rectangle<float> iconArea;
                juce::ComboBox iconBox, sizeBox;
                PathFactory* currentFactory = nullptr;
            };

            explicit IconSelector (juce::Value& factory);
            ~IconSelector() override;

            void valueChanged (juce::Value& v) override;
            void refresh() override;

            juce::String factoryName;
            Content content;

        private:
            juce::Value factoryValue;
        };

        ImageCreator (MarkdownPreview* preview, mcl::FullEditor* editor);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Create Image"; }

        /** Where a chosen picture goes and how it is named: below "images/custom/" of the
            root (a file already there is taken as it is); the custom name, when given, with
            the source's extension. A different file of that name is never overwritten: the
            copy gets a free name beside it. Empty when the copy fails, and then failure (when
            given) says which file could not be written and why. */
        static juce::File copyIntoCustomFolder (const juce::File& root, const juce::File& source, const juce::String& customName,
                                                juce::String* failure = nullptr);

        /** The markdown of a picture below the root: "![name](/url) ". */
        static juce::String createImageMarkdown (const juce::File& root, const juce::File& target);

        juce::Component::SafePointer<FileDropper> fileDropper;
        juce::Component::SafePointer<IconSelector> iconSelector;
        juce::Value customFileName, factoryValue;
    };

    class LinkCreator : public Base
    {
    public:
        LinkCreator (MarkdownPreview* preview, mcl::FullEditor* editor);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Link creator"; }

        juce::Value urlValue, nameValue;
    };

    class TableCreator : public Base
    {
    public:
        TableCreator (MarkdownPreview* preview, mcl::FullEditor* editor);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Create table"; }

        /** The markdown of a table: the header with the column names (one per line of the
            text), the separator line and the number of rows (its leading digits) of " cell ". */
        static juce::String createTable (const juce::String& columnLines, const juce::String& rowCount);

        juce::Value iconTableValue, columnsValue, rowsValue;
    };

    /** A new form of the kind (owned by the caller); null for an unknown kind. */
    static Base* create (int kind, MarkdownPreview* preview, mcl::FullEditor* editor);
};

} // namespace quor
