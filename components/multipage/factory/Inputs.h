#pragma once

#include "components/multipage/MultipageDialog.h"
#include "components/widgets/QuComboBox.h"

namespace quor::multipage::factory
{

/** The base of inputs shown beside a text label: owns the input component, lays it out with the
    label (or wraps it invisibly with "NoLabel"), and carries "Text", "Tooltip", "Enabled",
    "Required", "UseInitValue" and "InitValue". Message thread. */
class LabelledComponent : public Dialog::PageBase
{
public:
    LabelledComponent (Dialog& owner, int width, const juce::var& description, juce::Component* editor);
    ~LabelledComponent() override;

    void resized() override;
    void refreshContent() override;
    virtual void loadProperties();

    juce::Component* getEditor() const { return editor.get(); }

    juce::String labelText;
    bool required = false;
    bool enabled = true;
    bool showLabel = true;

protected:
    std::unique_ptr<juce::Component> editor;
};

/** Serves the icon of an icon button from "Icon" (path data or a text asset). */
struct ButtonIconFactory : public PathFactory
{
    ButtonIconFactory (Dialog* d, const juce::var& object) : dialog (d), description (object) {}
    juce::Path createPath (const juce::String&) override;
    Dialog* dialog;
    juce::var description;
};

/** Holds what a button's input needs before the element's bases are built. */
struct ButtonIconHolder
{
    explicit ButtonIconHolder (const juce::var& d) : iconFactory (std::make_unique<ButtonIconFactory> (nullptr, d)) {}
    std::unique_ptr<ButtonIconFactory> iconFactory;
};

/** A toggle, text or icon button: a tick box, a member of a radio group (same id), or a trigger. */
class Button : private ButtonIconHolder,
               public juce::Button::Listener,
               public LabelledComponent
{
public:
    Button (Dialog& owner, int width, const juce::var& description);
    ~Button() override;
    static juce::Identifier getStaticId() { return "Button"; }

    void refreshContent() override;
    void loadProperties() override;
    juce::Result checkState (const juce::var& globalState) override;
    Dialog::PropertyList createDefaultProperties() const override;
    void buttonClicked (juce::Button* b) override;

    juce::Button& getButton() const { return *dynamic_cast<juce::Button*> (editor.get()); }

    bool isTrigger = false;
    juce::Array<juce::Button*> radioGroup;
    int radioIndex = -1;
    bool requireTick = false;

private:
    bool listening = false;
};

/** A combo box whose value is the chosen text, index or item id ("ValueMode"). */
class Choice : public LabelledComponent
{
public:
    Choice (Dialog& owner, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "Choice"; }

    void refreshContent() override;
    void loadProperties() override;
    juce::Result checkState (const juce::var& globalState) override;
    Dialog::PropertyList createDefaultProperties() const override;

    SubmenuComboBox& getComboBox() const { return *dynamic_cast<SubmenuComboBox*> (editor.get()); }
    void storeSelection();

    int valueMode = 0;
    bool useCustomPopup = false;
};

/** A colour selector whose value is the colour as a 64-bit integer of its ARGB value. */
class ColourChooser : public LabelledComponent,
                      public juce::ChangeListener
{
public:
    ColourChooser (Dialog& owner, int width, const juce::var& description);
    ~ColourChooser() override;
    static juce::Identifier getStaticId() { return "ColourChooser"; }

    void refreshContent() override;
    void loadProperties() override {}
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
    Dialog::PropertyList createDefaultProperties() const override { return { { property_ids::ID, juce::var ("colourId") } }; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ColourSelector& getSelector() const { return *dynamic_cast<juce::ColourSelector*> (editor.get()); }

    std::unique_ptr<juce::LookAndFeel_V4> selectorLook;
};

struct CodeDocumentHolder
{
    juce::CodeDocument document;
};

/** A code editor bound to a text value: it shows the text, stores the edited text on the check
    and passes it. */
class CodeEditor : public CodeDocumentHolder,
                   public LabelledComponent
{
public:
    CodeEditor (Dialog& owner, int width, const juce::var& description);
    ~CodeEditor() override;
    static juce::Identifier getStaticId() { return "CodeEditor"; }

    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;

    juce::String syntax;
    juce::CodeEditorComponent& getCodeEditor() const { return *dynamic_cast<juce::CodeEditorComponent*> (editor.get()); }
};

/** A text field: its value is the text, or with "ParseArray" an array of the comma-separated
    texts. Typing stores at once; "CallOnTyping" fires "change" 400 ms after the last key;
    Return fires "submit". */
class TextInput : public LabelledComponent,
                  public juce::TextEditor::Listener,
                  private juce::KeyListener,
                  private juce::Timer
{
public:
    /** The completion list below the editor: the items that contain the text after the last
        ",", picked with the arrows, Return, Tab or a double click. */
    class Autocomplete : public juce::Component
    {
    public:
        explicit Autocomplete (TextInput& input);

        void setInput (const juce::String& text);
        void setSelectedIndex (int i);
        bool commit();
        void dismissLater();
        bool navigate (const juce::KeyPress& key);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent&) override { commit(); }
        bool keyPressed (const juce::KeyPress& key) override;

        static constexpr int rowHeight = 28;
        static constexpr int numVisibleRows = 4;

        juce::Component::SafePointer<TextInput> input;
        juce::StringArray allItems, currentItems;
        int selectedIndex = 0;
        int firstVisibleRow = 0;
    };

    /** Shows the completion list for the current text (a new one replaces the old). */
    void showAutocomplete();
    void dismissAutocomplete();
    Autocomplete* getAutocomplete() const { return autocomplete.get(); }

    TextInput (Dialog& owner, int width, const juce::var& description);
    ~TextInput() override;
    static juce::Identifier getStaticId() { return "TextInput"; }

    void refreshContent() override;
    void loadProperties() override;
    juce::Result checkState (const juce::var& globalState) override;
    Dialog::PropertyList createDefaultProperties() const override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    juce::TextEditor& getTextEditor() const { return *dynamic_cast<juce::TextEditor*> (editor.get()); }
    juce::var getValueFromText() const;

    static constexpr int typingPauseMs = 400;
    static constexpr int minimumMultilineHeight = 80;

    bool callOnTyping = false;
    bool parseArray = false;
    juce::String emptyText;
    juce::StringArray items;
    bool dynamicItems = false;

private:
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    using LabelledComponent::keyPressed;

    std::unique_ptr<Autocomplete> autocomplete;
};

/** The path text field and "Browse" button of a file selector. */
class BetterFileSelector : public simple_css::FlexboxComponent
{
public:
    BetterFileSelector (const juce::String& title, bool isDirectory, bool saveFile, const juce::String& wildcard);

    void setCurrentFile (const juce::File& f, juce::NotificationType n);
    void browse();

    /** Shows the file chooser and its follow-up question asynchronously; tests answer through it.
        The chooser calls back with the chosen file (none when cancelled). */
    struct Chooser
    {
        std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                            std::function<void (const juce::File&)> done)> chooseFile;
        std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)> done)> ask;
    };

    /** The chooser of every file selector; replaced by tests. */
    static Chooser& getChooser();

    LambdaBroadcaster<juce::File> fileBroadcaster;
    juce::File currentFile;
    juce::TextEditor pathEditor;
    juce::TextButton browseButton { "Browse" };
    const bool isDirectory, saveFile;
    const juce::String wildcard;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BetterFileSelector)
};

/** Picks a file or folder; the value is the full path. The check creates a missing folder only
    for an absolute path, and only when the page is left (not on F5). */
class FileSelector : public LabelledComponent
{
public:
    FileSelector (Dialog& owner, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "FileSelector"; }

    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;
    Dialog::PropertyList createDefaultProperties() const override;

    BetterFileSelector& getSelector() const { return *dynamic_cast<BetterFileSelector*> (editor.get()); }

    /** The file the check looks at: the chosen one, else the typed text as an absolute path. */
    juce::File getCheckedFile() const;

    bool isDirectory = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (FileSelector)
};

} // namespace quor::multipage::factory
