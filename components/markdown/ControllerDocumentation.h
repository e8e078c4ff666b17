#pragma once

#include "core/settings/SettingsData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class MainController;
class MarkdownDatabaseHolder;
class MarkdownPreview;

/** What a main controller names for the documentation and editing tools: its documentation
    preview (the one an editor panel couples to when it has none), the holder of the project's
    documentation (whose source folder new pages start in), its settings data (for the editor
    panel's settings window) and the last active code editor component (where a pool table's
    double click inserts a reference).

    The controller has no members for these yet, so they are kept here per controller (null
    is a key too: panels in tiles without a controller share one entry). Components are held
    through safe pointers and the holder through a weak reference, so a deleted one reads as
    null; the settings data must outlive its registration (the owner clears it).

    Message thread only.
*/
struct ControllerDocumentation
{
    static void setPreview (MainController* mc, MarkdownPreview* preview);
    static MarkdownPreview* getPreview (MainController* mc);

    static void setHolder (MainController* mc, MarkdownDatabaseHolder* holder);
    static MarkdownDatabaseHolder* getHolder (MainController* mc);

    static void setSettingsData (MainController* mc, QuorSettings::Data* data);
    static QuorSettings::Data* getSettingsData (MainController* mc);

    static void setLastActiveEditor (MainController* mc, juce::Component* editor);
    static juce::Component* getLastActiveEditor (MainController* mc);

    /** Forgets everything registered for the controller. */
    static void clear (MainController* mc);
};

} // namespace quor
