// Every text field of the program is a juce::TextEditor, which pastes what JUCE reads of the
// clipboard. Another program may have put any bytes there: JUCE handed them on as they were, so
// a lone 0x80 ended the pasted text to every character walk and a zero byte cut it, and what
// followed was lost. Each byte that is no part of well-formed UTF-8 now arrives as U+FFFD, the
// rest as it was, whichever way the paste is asked for.
#include "CodeEditorTestSupport.h"
#include "components/code_editor/SearchBoxComponent.h"
#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/Inputs.h"
#include "components/presets/PresetBrowserLabels.h"
#include "components/widgets/QuSlider.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ForeignClipboard.h"
#include "quor_test/MessagePump.h"

namespace
{
/** One kind of text field: the component that owns it, and its editor once it is open. */
struct Field
{
    virtual ~Field() = default;
    virtual juce::TextEditor* open() = 0;
};

struct DialogInput : Field
{
    juce::AlertWindow window { "Name", "A dialog's input", juce::MessageBoxIconType::NoIcon };
    juce::TextEditor* open() override
    {
        if (window.getTextEditor ("name") == nullptr)
            window.addTextEditor ("name", {});

        return window.getTextEditor ("name");
    }
};

struct SearchField : Field
{
    mcl::test::EditorRig rig { "some code" };
    mcl::SearchBoxComponent box { *rig.doc, 1.0f };
    juce::TextEditor* open() override { return &box.editor; }
};

struct SliderTextBox : Field
{
    quor::QuSlider slider { "knob" };
    juce::TextEditor* open() override
    {
        slider.setRange (0.0, 10.0, 0.01);
        slider.setSize (80, 40);
        slider.showTextBox();
        return slider.getTextEditor();
    }
};

/** A label of the given kind, made editable and its editor shown. */
template <typename LabelType>
struct EditableLabel : Field
{
    LabelType label;
    juce::TextEditor* open() override
    {
        label.setSize (200, 24);
        label.setEditable (true);
        label.showEditor();
        return label.getCurrentTextEditor();
    }
};

struct LabelEditor : EditableLabel<juce::Label>
{
    LabelEditor()
    {
        label.setName ("name");
        label.setText ("old", juce::dontSendNotification);
    }
};

using PresetName = EditableLabel<quor::NiceLabel>;

struct FormField : Field
{
    juce::Value value;
    juce::TextPropertyComponent property { value, "Link Name", 255, false };
    juce::TextEditor* open() override
    {
        property.setSize (300, 25);

        for (auto* child : property.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                label->showEditor();
                return label->getCurrentTextEditor();
            }

        return nullptr;
    }
};

struct MultipageTextInput : Field
{
    juce::var description = juce::JSON::parse (R"({"Children": [{"Type": "List", "Children": [{"Type": "TextInput", "ID": "name", "Text": "Name"}]}]})");
    quor::multipage::State::Ptr state { new quor::multipage::State (description) };
    std::unique_ptr<quor::multipage::Dialog> dialog;
    juce::TextEditor* open() override
    {
        dialog = std::make_unique<quor::multipage::Dialog> (description, *state);
        dialog->refreshCurrentPage();
        quor::multipage::factory::TextInput* input = nullptr;
        quor::multipage::Dialog::PageBase::callRecursive (dialog.get(), [&] (quor::multipage::Dialog::PageBase* p)
        {
            input = dynamic_cast<quor::multipage::factory::TextInput*> (p);
            return input != nullptr;
        });
        return input != nullptr ? &input->getTextEditor() : nullptr;
    }
};

struct MultiLineField : Field
{
    juce::TextEditor editor;
    juce::TextEditor* open() override
    {
        editor.setMultiLine (true, true);
        editor.setReturnKeyStartsNewLine (true);
        editor.setSize (300, 120);
        return &editor;
    }
};

struct PasteWay
{
    const char* name;
    std::function<void (juce::TextEditor&)> paste;
};
} // namespace

TEST (TextFieldPaste, EveryKindOfFieldKeepsEachByteAnotherProgramCopied)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const quor::test::ClipboardLock clipboardLock;

    if (! quor::test::ForeignClipboard::isAvailable())
        GTEST_SKIP() << "needs xclip";

    // A lone continuation byte, a zero byte, the overlong form of U+0000 and a Latin-1 letter,
    // each between well-formed text, offered as UTF-8; and the same bytes from a program that
    // offers only STRING, whose bytes are Latin-1 and where only the zero byte has no letter.
    const char* const bytes = "a \\200 b \\000 c \\300\\200 d caf\\351 \\342\\202\\254 end";
    const std::pair<const char*, juce::String> offers[] = {
        { "UTF8_STRING", juce::String::fromUTF8 ("a \xef\xbf\xbd b \xef\xbf\xbd c \xef\xbf\xbd\xef\xbf\xbd d caf\xef\xbf\xbd \xe2\x82\xac end") },
        { "STRING", juce::String::fromUTF8 ("a \xc2\x80 b \xef\xbf\xbd c \xc3\x80\xc2\x80 d caf\xc3\xa9 \xc3\xa2\xc2\x82\xc2\xac end") },
    };

    const std::vector<std::pair<const char*, std::function<std::unique_ptr<Field>()>>> fields {
        { "a dialog's input", [] { return std::make_unique<DialogInput>(); } },
        { "the code editor's search field", [] { return std::make_unique<SearchField>(); } },
        { "a slider's text box", [] { return std::make_unique<SliderTextBox>(); } },
        { "a label's editor (names, property values)", [] { return std::make_unique<LabelEditor>(); } },
        { "the preset browser's name and search labels", [] { return std::make_unique<PresetName>(); } },
        { "a form's text property (the markdown editor's link and image forms)", [] { return std::make_unique<FormField>(); } },
        { "a multipage dialog's text input", [] { return std::make_unique<MultipageTextInput>(); } },
        { "a multi-line field (the console's input)", [] { return std::make_unique<MultiLineField>(); } },
    };

    const PasteWay ways[] = {
        { "Ctrl+V", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)); } },
        { "Shift+Insert", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0)); } },
        { "the menu's Paste", [] (juce::TextEditor& e) { e.performPopupMenuAction (juce::StandardApplicationCommandIDs::paste); } },
    };

    for (const auto& [target, expected] : offers)
    {
        quor::test::ForeignClipboard clipboard;
        ASSERT_TRUE (clipboard.offer (bytes, target)) << target;

        for (const auto& [fieldName, make] : fields)
            for (const auto& way : ways)
            {
                const auto where = juce::String (target) + ", " + fieldName + ", " + way.name;
                auto field = make();
                auto* editor = field->open();
                ASSERT_NE (editor, nullptr) << where;
                editor->setText ({}, juce::dontSendNotification);

                // The first ask may come before xclip serves the clipboard, or JUCE may give up on
                // a slow answer: an empty paste changes nothing, so it asks until text arrives.
                EXPECT_TRUE (quor::test::pumpUntil ([&] { way.paste (*editor); return editor->getText().isNotEmpty(); })) << where;
                EXPECT_EQ (editor->getText(), expected) << where;
                EXPECT_EQ (editor->getTotalNumChars(), expected.length()) << where;
            }
    }

    // What the program copied itself pastes back as it was, and a text of its own that held
    // bytes no reader checked (a String takes UTF-8 bytes unchecked) pastes whole as well.
    const char ownBytes[] = "own \x80 copy";
    const std::pair<juce::String, juce::String> ownCopies[] = {
        { juce::String::fromUTF8 ("copied \xc3\xa9"), juce::String::fromUTF8 ("copied \xc3\xa9") },
        { juce::String (juce::CharPointer_UTF8 (ownBytes), juce::CharPointer_UTF8 (ownBytes + sizeof (ownBytes) - 1)),
          juce::String::fromUTF8 ("own \xef\xbf\xbd copy") },
    };

    for (const auto& [copied, pasted] : ownCopies)
    {
        juce::SystemClipboard::copyTextToClipboard (copied);
        MultiLineField own;
        auto* editor = own.open();
        editor->paste();
        EXPECT_EQ (editor->getText(), pasted);
    }
}
