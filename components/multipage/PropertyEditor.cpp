// The editor page of a dialog's own settings, built in code from ordinary input elements.
#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Inputs.h"

namespace quor::multipage
{

namespace ids = property_ids;

namespace
{
using PairList = std::initializer_list<std::pair<juce::Identifier, juce::var>>;

/** A folded list whose children read and write the global-state object of its id. */
Dialog::PageInfo& addEditorList (Dialog::PageInfo& page, const juce::String& id, const juce::String& title)
{
    // Each child's value ends up under its own ID inside the object named by this list's ID: an
    // edited "Style" in the list "LayoutData" is found at globalState["LayoutData"]["Style"]. The
    // custom check of the page reads that object, so the id passed in must be the key it looks up.
    return page.addChild<factory::List> ({ { ids::ID, id },
                                           { ids::Text, title },
                                           { ids::UseChildState, true },
                                           { ids::Foldable, true },
                                           { ids::Folded, true } });
}

/** Colours the text settings derive from others; they get no editor of their own. */
bool isDerivedStyleColour (const juce::String& name)
{
    // The whole name is compared with its case, so "linkColour" is skipped while "LinkColour" or
    // "linkColour2" would get an editor.
    static const juce::StringArray skipped { "codeBgColour", "linkBgColour", "codeColour", "linkColour",
                                             "tableHeaderBgColour", "tableLineColour", "tableBgColour" };
    return skipped.contains (name);
}
} // namespace

// Fills the page with three folded lists and installs the check that writes their values back. The
// lists work on copies taken here; the dialog itself changes only when the check runs. The list
// ids "Properties", "LayoutData" and "StyleData" tie both halves together, so renaming one means
// changing the matching lookup in the check.
void Dialog::fillPropertyEditor (PageInfo& page)
{
    // Without a state there are no assets to offer, and the lists fall back to "None". Items are
    // separated by line breaks.
    const auto imageList = state != nullptr ? state->getAssetReferenceList (Asset::Type::Image) : juce::String ("None\n");
    const auto styleSheetList = state != nullptr ? state->getAssetReferenceList (Asset::Type::CSS) : juce::String ("None\n");

    // A setting missing from the properties yields a void value, so its editor is still created.
    auto current = [this] (const char* id) { return properties[id]; };

    auto& project = page.addChild<factory::List> ({ { ids::UseChildState, true },
                                                    { ids::Text, "Project Properties" },
                                                    { ids::Foldable, true },
                                                    { ids::Folded, true },
                                                    { ids::ID, "Properties" } });

    // The id serves as key and as visible label. The lambda refers to locals of this method, so it
    // must not outlive the call.
    auto text = [&] (const char* id, const juce::String& help, bool required = false) {
        auto& child = project.addChild<factory::TextInput> ({ { ids::ID, id }, { ids::Text, id }, { ids::Value, current (id) } });

        // The key is added only when needed; optional fields carry no "Required" entry at all.
        if (required)
            child[ids::Required] = true;

        child[ids::Help] = help;
    };

    auto choice = [&] (const char* id, const juce::String& help) {
        project.addChild<factory::Choice> ({ { ids::ID, id },
                                             { ids::Text, id },
                                             { ids::Value, current (id) },
                                             { ids::Help, help },
                                             { ids::Items, imageList } });
    };

    text ("Header", "This will be shown as big title at the top", true);
    text ("Subtitle", "This will be shown as small title below");
    choice ("Image", "The background image used for the dialog (will be scaled to fit the entire area).");
    text ("ProjectName", "Your project ID. If you're using some high level actions this must be the same as your plugin");
    text ("Company", "Your company ID");
    text ("Version", "The project version that can be queried with the ProjectInfo constants");
    text ("BinaryName", "The filename of the compiled executable (without the OS dependent file extension like `.exe`).");
    project.addChild<factory::Button> ({ { ids::ID, "UseGlobalAppData" },
                                         { ids::Text, "UseGlobalAppData" },
                                         { ids::Value, current ("UseGlobalAppData") },
                                         { ids::Help, juce::String ("Whether to use the global app data or the user app data directory.  \n"
                                                                    "> This setting must be consistent with your project's setting in order to work correctly.") } });
    project.addChild<factory::Choice> ({ { ids::ID, "Icon" },
                                         { ids::Text, "Icon" },
                                         { ids::Value, current ("Icon") },
                                         { ids::Items, imageList },
                                         { ids::Help, "The image asset that should be used as icon" } });

    auto& layout = addEditorList (page, "LayoutData", "CSS Styling");
    // This local holds the reference that keeps the object alive while the raw pointer below walks
    // through its properties.
    const auto layoutData = layoutSettings.toVar();

    if (auto* o = layoutData.getDynamicObject())
    {
        for (const auto& nv : o->getProperties())
        {
            // An initializer_list only points to its pairs. Initialised with braces here, it keeps
            // them alive to the end of this loop pass; returned or stored elsewhere it would
            // dangle.
            const PairList common { { ids::ID, nv.name.toString() }, { ids::Text, nv.name.toString() }, { ids::Value, nv.value } };

            // The key decides the kind of editor, and the setting particular to that kind is added
            // to the child just created. A key without a case of its own falls through to a plain
            // text field, so a new layout setting becomes editable without a change here.
            if (nv.name == ids::UseViewport)
                layout.addChild<factory::Button> (common)[ids::Help] = "Whether to put the content into a scrollable viewport or not (requires reload).";
            else if (nv.name == ids::StyleSheet)
                layout.addChild<factory::Choice> (common)[ids::Items] = styleSheetList + "None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup";
            else if (nv.name == ids::Style)
                layout.addChild<factory::CodeEditor> (common)[ids::Syntax] = "CSS";
            else
                layout.addChild<factory::TextInput> (common);
        }
    }

    auto& style = addEditorList (page, "StyleData", "Text & Colour");
    // Copying the value takes a reference to the nested object, which therefore outlives the
    // temporary export it came from.
    const auto styleObject = exportAsJSON()[ids::StyleData];

    if (auto* o = styleObject.getDynamicObject())
    {
        for (const auto& nv : o->getProperties())
        {
            const auto name = nv.name.toString();

            // This test has to come before the colour test below, since names such as
            // "codeBgColour" contain "Colour" too and would otherwise get a colour chooser.
            if (isDerivedStyleColour (name))
                continue;

            const PairList common { { ids::ID, name }, { ids::Text, name }, { ids::Value, nv.value } };

            // The match is case-sensitive and works anywhere in the name: "headerColour" would get
            // a chooser, "colour" a text field.
            if (name.contains ("Colour"))
            {
                style.addChild<factory::ColourChooser> (common);
            }
            else
            {
                auto& child = style.addChild<factory::TextInput> (common);

                if (name == "Font" || name == "BoldFont")
                    child[ids::Items] = juce::Font::findAllTypefaceNames().joinIntoString ("\n");
            }
        }
    }

    // The page may be shown by another dialog: the edited one is reached through a weak reference.
    page.customCheck = [edited = juce::WeakReference<Dialog> (this)] (PageBase* pageElement, const juce::var& globalState) {
        // The children's checks store the edited values; a failing one is marked but blocks nothing.
        if (pageElement != nullptr)
            pageElement->checkState (globalState);

        // The reference is null once the edited dialog is deleted; the values then stay in the
        // global state and nothing is applied.
        if (auto* d = edited.get())
        {
            // The deep copy separates the dialog from the page's state, so later typing does not
            // reach the properties before the next check.
            d->properties = globalState[ids::Properties].clone();
            // The order matters: the style variables are set from the style data just loaded, and
            // the style sheet is applied, laid out and painted only after both the style data and
            // the layout settings are in place.
            d->styleData.fromDynamicObject (globalState[ids::StyleData], d->createFontLoader());
            d->setStyleVariablesFromStyleData();
            d->layoutSettings.fromVar (globalState[ids::LayoutData]);
            d->applyStyleSheet();
            d->resized();
            d->repaint();
        }

        return juce::Result::ok();
    };
}

} // namespace quor::multipage
