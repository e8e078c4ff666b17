#pragma once

#include "components/markdown/MarkdownPreview.h"

#include <functional>

namespace quor
{

class MarkdownEditorPanel;

/** The documentation browser bound to the documentation repository: a page being read can be
    opened in the "Markdown Editor" panel of the same window (a missing page is created from
    the new-page template first), the text shown can be edited as it is, and the edit button
    switches an editing mode whose repository folder is asked for once and kept in the
    "DocSettings" file of the product data folder.

    Switching the mode starts the documentation updater: a quiet server check when editing
    starts, and on leaving it either the updater dialog (to rebuild the local cache from the
    edited files) or the quiet check. Windows and choosers go through PresetHandler's
    injectable functions; the updater through updaterLauncher.

    Message thread only.
*/
class QuorMarkdownPreview : public MarkdownPreview
{
public:
    explicit QuorMarkdownPreview (MarkdownDatabaseHolder& holder);
    ~QuorMarkdownPreview() override;

    /** The page of the link (useShownText false) or the text shown (true) in the window's
        editor panel. */
    void openPageInEditor (const MarkdownLink& link, bool useShownText);

    /** The edit button's new state: see the class comment. */
    void setEditingMode (bool editing);

    void editCurrentPage (const MarkdownLink& link, bool showExactContent) override { openPageInEditor (link, showExactContent); }
    void enableEditing (bool editing) override { setEditingMode (editing); }

    /** The first "Markdown Editor" panel of the window holding the component, or null. */
    static MarkdownEditorPanel* findEditorPanel (juce::Component* c);

    /** Starts the documentation updater for the holder (the default shows a DocUpdater over
        the preview). Tests replace it. */
    using UpdaterLauncher = std::function<void (QuorMarkdownPreview& preview, bool fastMode, bool editingEnabled)>;
    static UpdaterLauncher updaterLauncher;

    /** "DocSettings.xml" in the product data folder. */
    static juce::File getDocSettingsFile();

    /** The stored repository folder ("DocSettings" / "DocRepository" / "value"), or empty. */
    static juce::File readRepositoryFolder();

    /** The repository folder of a "DocSettings" file's bytes, read through the bounded
        settings-file reader; empty for refused bytes, another root or a relative path. */
    static juce::File parseRepositoryFolder (const void* data, size_t numBytes);

    /** The settings tree the choice is kept in: the controller's settings data when one is
        set (MainController::getSettingsData), else one shared in-memory tree. */
    juce::ValueTree getSettingsTree() const;

private:
    bool setupRepository();
    void updateTileForEditing();
};

} // namespace quor
