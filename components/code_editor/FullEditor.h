#pragma once

#include "components/code_editor/CodeMap.h"
#include "components/code_editor/FoldMap.h"
#include "components/code_editor/TextEditor.h"
#include "components/look_and_feel/PathFactory.h"

namespace mcl
{

/** The frame a code editor normally lives in: the text editor with a code map ("goggles"
    button) or a fold map ("toc" button) beside it, and a small JSON file that remembers the
    view options ("MapWidth", "EnableHover", "AutoAutocomplete", "ShowStickyLines",
    "LineBreaks", "EnableMap"; see EditorSettingsFile).

    The two maps exclude each other, except that the "show_fold_map" key lays the fold map over
    the editor and leaves the code map on. The editor has no vertical scrollbar while the code
    map is shown. The owner creates the frame on a document, then sets a tokeniser and language
    (setTokeniser / setLanguageManager keep the maps in step) and a settings file, whose stored
    options are applied at once.

    Message thread only.
*/
class FullEditor : public juce::Component,
                   public juce::Button::Listener,
                   public quor::PathFactory
{
public:
    explicit FullEditor (TextDocument& doc);
    ~FullEditor() override;

    /** Stores a view option of the full editor around c (searched from c's parent up) and
        applies it; nothing without one, so editors outside a frame keep their options. A
        settings file that cannot be written is said in the log ("Can't write <path>: <reason>")
        and the option is applied all the same. */
    static void saveSetting (juce::Component* c, const juce::Identifier& key, const juce::var& value);

    /** Applies one option (unknown keys are ignored). */
    void applySetting (const juce::Identifier& key, const juce::var& value);

    /** The file the options are stored in; its stored options are applied now. */
    void setSettingsFile (const juce::File& file);
    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    /** Sets the editor's tokeniser and colours the code map with it. */
    void setTokeniser (std::unique_ptr<juce::CodeTokeniser> t);

    /** Sets the editor's language; the fold map takes its label rewrite. */
    void setLanguageManager (std::unique_ptr<LanguageManager> m);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** "goggles" (code map) and "toc" (fold map); an empty path for other names. */
    juce::Path createPath (const juce::String& id) override;

    static constexpr juce::uint32 backgroundColour = 0xff282829;

    TextEditor editor;
    int mapWidth = 150;
    bool foldMapByShortcut = false;
    quor::QuorShapeButton mapButton, foldMapButton;
    CodeMap codeMap;
    FoldMap foldMap;

private:
    juce::File settingsFile;

    JUCE_DECLARE_NON_COPYABLE (FullEditor)
};

} // namespace mcl
