#pragma once

#include "components/code_editor/FullEditor.h"
#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/markdown/MarkdownPreview.h"
#include "components/markdown/MarkdownPreviewSyncer.h"

namespace quor
{

/** The "Markdown Editor" panel: a toolbar of icon buttons (live preview; new, load and save
    file; link, image and table helpers; settings) above a markdown code editor holding one
    file. Coupled to a documentation preview, the preview shows the text half a second after
    the typing pauses and scrolls along with the editor (mcl::MarkdownPreviewSyncer).

    Files: "New" asks for a page name that is its own URL form ("my-page", never "My Page",
    "mypage(2)" or "01-intro") and creates the page from the front-matter template; "Save"
    asks for a file when there is none, else whether to overwrite it, and tells when the file
    could not be written. Ctrl+S saves; F5 re-renders the preview half a second later.

    Windows and file choosers go through PresetHandler's window and chooser functions (tests
    answer them). The link, image and table helpers are built by the editing popups, which
    hand their maker to setPopupCreator.

    Message thread only.
*/
class MarkdownEditorPanel : public FloatingTileContent,
                            public juce::Component,
                            public juce::Button::Listener
{
public:
    /** The toolbar icons, looked up by their URL form ("Save File" finds "save-file"). */
    struct Factory : public PathFactory
    {
        juce::String getId() const override { return "Markdown Editor"; }
        juce::Path createPath (const juce::String& name) override;

        /** The names asked for so far plus every one of the seven still missing, in order. */
        juce::StringArray knownNames;

        static const juce::StringArray& getNames();
    };

    enum class PopupKind { link, image, table };

    /** Makes the helper popup of a kind for the panel (owned by the caller); null for none. */
    using PopupCreator = juce::Component* (*) (MarkdownEditorPanel& panel, PopupKind kind);
    static void setPopupCreator (PopupCreator f);

    explicit MarkdownEditorPanel (FloatingTile* parent);
    ~MarkdownEditorPanel() override;

    static juce::Identifier getPanelId() { return "Markdown Editor"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** Files larger than this are not loaded (the editor lays out every line). */
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    /** Edits the file: its text, the title "Editor - " + the file name. A file larger than
        maxFileBytes, or anything but a regular file (a FIFO, a device, a folder), is refused
        with a message and nothing changes. */
    void loadFile (const juce::File& file);

    /** Edits the text without a file: the title "Editor". */
    void loadText (const juce::String& text);

    /** Couples the preview (a new syncer replaces the old one); null changes nothing. */
    void setPreview (MarkdownPreview* newPreview);

    /** True when the coupled preview still lives; otherwise couples the controller's
        documentation preview, false when there is none. */
    bool findPreview();

    MarkdownPreview* getPreview() const { return preview.getComponent(); }
    bool hasPreview() { return findPreview(); }

    /** The component holding the code editor (the full editor). */
    juce::Component* getEditorHolder() noexcept { return &editor; }
    mcl::FullEditor& getEditor() noexcept { return editor; }
    juce::CodeDocument& getDocument() noexcept { return doc; }
    mcl::MarkdownPreviewSyncer* getSyncer() const noexcept { return syncer.get(); }

    /** The project documentation's source folder (empty without a holder or preview). */
    juce::File getSourceFolder() const;

    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    /** True when the name (without folder and extension) is its own URL form, or starts with
        "http". */
    static bool isValidPageName (const juce::String& name);

    /** The warning for a refused page name. */
    static juce::String getInvalidNameMessage() { return "You need to use a valid URL for the file name\nNo whitespace, no uppercase"; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;

    static constexpr int toolbarHeight = 46;
    static constexpr int maxEditorWidth = 2000;

    Factory factory;
    QuorShapeButton previewButton, newButton, loadButton, saveButton, linkButton, imageButton, tableButton, settingsButton;

private:
    void createNewFile();
    void loadWithChooser();
    void save();
    void showPopup (PopupKind kind, juce::Button& anchor);
    void showSettings();
    void setTitleAndRefresh (const juce::String& title);
    void writeCurrentFile();

    juce::File currentFile;
    GlobalQuorLookAndFeel laf;
    juce::CodeDocument doc;
    mcl::TextDocument textDoc { doc };
    juce::Component::SafePointer<MarkdownPreview> preview;
    mcl::LambdaCodeDocumentListener docListener { doc };
    mcl::FullEditor editor { textDoc };
    std::unique_ptr<mcl::MarkdownPreviewSyncer> syncer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownEditorPanel)
    JUCE_DECLARE_NON_COPYABLE (MarkdownEditorPanel)
};

} // namespace quor
