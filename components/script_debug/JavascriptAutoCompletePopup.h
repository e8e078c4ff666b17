#pragma once

#include "components/script_debug/JavascriptCodeEditor.h"
#include "tools/markdown/MarkdownLink.h"

namespace quor
{

/** The completion list of the script editor. It gathers rows from the editor's variable
    aliases, the provider's debug entries (with their autocompleteable children), the methods
    and constants of live objects and the API documentation tree, filters them by the token
    while the user types, shows the selected row's description in an info box at its top and
    hands the chosen row's code back to the editor. The keyboard focus stays in the editor,
    which passes its keys here first.

    Threads: message thread only. The rows are read from the provider's entries under the
    holder's read lock; while the script thread rebuilds them, no rows are built.
*/
class JavascriptCodeEditor::AutoCompletePopup : public juce::ListBoxModel,
                                                public juce::Component,
                                                public ApiProviderBase::ApiComponentBase
{
public:
    /** No popup holds more rows than this, however many entries the provider has. */
    static constexpr int maxRows = 2000;

    struct RowInfo
    {
        juce::AttributedString description;
        juce::String codeToInsert, name, typeName, value, category, className;
        int type = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (RowInfo)
    };

    class InfoBox : public juce::Component
    {
    public:
        InfoBox();
        void setInfo (RowInfo* row);
        void paint (juce::Graphics& g) override;

        juce::AttributedString text;
        juce::WeakReference<RowInfo> currentInfo;
    };

    AutoCompletePopup (int fontSize, JavascriptCodeEditor* editor, ApiProviderBase::Holder* holder, const juce::String& token);
    ~AutoCompletePopup() override;

    /** Keys of the editor, asked before the editor handles them; true when consumed. */
    bool handleKeyFromEditor (const juce::KeyPress& key);

    void createRows (const juce::String& token);
    void filterRows (const juce::String& text);
    void selectRow (int index);

    int getNumRows() override { return visibleRows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { selectRow (row); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void providerEmptied() override;

    MarkdownLink getDocumentationLink() const { return docLink; }

    const RowInfo* getVisibleRow (int index) const { return visibleRows[index].get(); }
    int getNumAllRows() const noexcept { return allRows.size(); }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    juce::String getCurrentText() const { return currentText; }
    juce::ListBox& getListBox() noexcept { return *listBox; }
    InfoBox& getInfoBox() noexcept { return *infoBox; }

private:
    struct AllToTheEditorTraverser;

    bool isFull() const noexcept { return allRows.size() >= maxRows; }
    RowInfo* addRow();
    void addEntryRows (DebugInformationBase& entry, int depth);
    void addAllEntryRows();
    void addObjectRows (DebugableObjectBase& object, const juce::String& objectName, const juce::ValueTree& tree);
    void addClassTreeRows (const juce::ValueTree& classTree, const juce::String& token, bool aliasMode);
    void addMemberRows (const juce::ValueTree& tree, const juce::String& token);
    void addAllClassRows (const juce::ValueTree& tree, const juce::String& token);

    juce::String currentText;
    juce::OwnedArray<RowInfo> allRows;
    juce::Array<juce::WeakReference<RowInfo>> visibleRows;
    int fontSize = 15;
    int selectedIndex = -1;
    std::unique_ptr<InfoBox> infoBox;
    std::unique_ptr<juce::ListBox> listBox;
    std::unique_ptr<juce::TextButton> helpButton;
    juce::Component::SafePointer<JavascriptCodeEditor> editor;
    MarkdownLink docLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoCompletePopup)
};

} // namespace quor
