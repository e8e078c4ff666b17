// The editor page of a dialog's own settings: what it lists, and that checking it writes the
// edited properties, text style and style sheet into the edited dialog at once.
#include <gtest/gtest.h>

#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Inputs.h"
#include "components/tests/MultipageTaskFixture.h"
#include "quor_test/PixelCount.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
/** The dialog being edited and a second dialog that shows its editor page, then a plain page. */
struct PropertyEditorFixture
{
    PropertyEditorFixture()
    {
        auto info = Dialog::PageInfo::Ptr (new Dialog::PageInfo());
        auto* o = new juce::DynamicObject();
        o->setProperty (property_ids::Type, "List");
        info->data = juce::var (o);
        info->creator = Factory::getCreator ("List");
        edited.dialog->fillPropertyEditor (*info);
        editorInfo = info;

        // The editor page comes first; the shower's own page stays second.
        shower.dialog->pages.insert (0, info);
        shower.state->currentPageIndex = 0;
        shower.dialog->refreshCurrentPage();
    }

    /** The element of the editor page with this id inside the list of that id. */
    template <typename T>
    T* findEditor (const juce::String& listId, const juce::String& id)
    {
        T* result = nullptr;
        Dialog::PageBase::callRecursive (shower.dialog.get(), [&] (Dialog::PageBase* p) {
            auto* parent = p->findParentComponentOfClass<factory::List>();
            if (auto* t = dynamic_cast<T*> (p); t != nullptr && p->getElementId().toString() == id
                                                && parent != nullptr && parent->getElementId().toString() == listId)
                result = t;
            return result != nullptr;
        });
        return result;
    }

    /** The child description of a list of the editor page, by list id and child id. */
    juce::var childInfo (const juce::String& listId, const juce::String& id) const
    {
        for (auto& list : editorInfo->childItems)
            if (list->data[property_ids::ID].toString() == listId)
                for (auto& child : list->childItems)
                    if (child->data[property_ids::ID].toString() == id)
                        return child->data;
        return {};
    }

    juce::StringArray childIds (const juce::String& listId) const
    {
        juce::StringArray ids;
        for (auto& list : editorInfo->childItems)
            if (list->data[property_ids::ID].toString() == listId)
                for (auto& child : list->childItems)
                    ids.add (child->data[property_ids::ID].toString());
        return ids;
    }

    TaskFixture edited { R"({"Properties": {"Header": "Old title", "Subtitle": "sub"},
                            "LayoutData": {"StyleSheet": "Dark", "Style": ""},
                            "Children": [{"Type": "List", "Children": [{"Type": "SimpleText", "ID": "msg", "Text": "Hello"}]}]})" };
    TaskFixture shower { pages ({ R"({"Type": "SimpleText", "ID": "after", "Text": "done"})" }) };
    Dialog::PageInfo::Ptr editorInfo;
};
} // namespace

TEST (MultipagePropertyEditor, ListsTheSettingsWithTheirEditors)
{
    PropertyEditorFixture f;

    ASSERT_EQ (f.editorInfo->childItems.size(), 3);
    const std::tuple<const char*, const char*> lists[] = { { "Properties", "Project Properties" },
                                                           { "LayoutData", "CSS Styling" },
                                                           { "StyleData", "Text & Colour" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& d = f.editorInfo->childItems[i]->data;
        EXPECT_EQ (d["Type"].toString(), "List");
        EXPECT_EQ (d["ID"].toString(), std::get<0> (lists[i]));
        EXPECT_EQ (d["Text"].toString(), std::get<1> (lists[i]));
        EXPECT_TRUE ((bool) d["UseChildState"] && (bool) d["Foldable"] && (bool) d["Folded"]) << i;
    }

    EXPECT_EQ (f.childIds ("Properties").joinIntoString (","),
               "Header,Subtitle,Image,ProjectName,Company,Version,BinaryName,UseGlobalAppData,Icon");
    EXPECT_EQ (f.childIds ("LayoutData").joinIntoString (","),
               "StyleSheet,Style,UseViewport,ConfirmClose,CloseMessage,DialogWidth,DialogHeight");

    // Type of each editor: (list, id, type, a further property, its value).
    const std::tuple<const char*, const char*, const char*, const char*, juce::var> table[] = {
        { "Properties", "Header", "TextInput", "Required", true },
        { "Properties", "Header", "TextInput", "Value", "Old title" },
        { "Properties", "Subtitle", "TextInput", "Help", "This will be shown as small title below" },
        { "Properties", "Image", "Choice", "Items", "None\n" },
        { "Properties", "Icon", "Choice", "Items", "None\n" },
        { "Properties", "UseGlobalAppData", "Button", "Help",
          "Whether to use the global app data or the user app data directory.  \n"
          "> This setting must be consistent with your project's setting in order to work correctly." },
        { "LayoutData", "UseViewport", "Button", "Value", true },
        { "LayoutData", "StyleSheet", "Choice", "Items", "None\nNone\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup" },
        { "LayoutData", "Style", "CodeEditor", "Syntax", "CSS" },
        { "LayoutData", "DialogWidth", "TextInput", "Value", 800 },
        { "LayoutData", "CloseMessage", "TextInput", "Text", "CloseMessage" },
        { "StyleData", "textColour", "ColourChooser", "Text", "textColour" },
        { "StyleData", "Font", "TextInput", "Items", juce::Font::findAllTypefaceNames().joinIntoString ("\n") },
    };

    for (const auto& [list, id, type, key, value] : table)
    {
        const auto d = f.childInfo (list, id);
        EXPECT_EQ (d["Type"].toString(), type) << list << "." << id;
        EXPECT_EQ (d[key], value) << list << "." << id << "." << key;
    }

    // The colours derived from others get no editor; every other "...Colour" gets a chooser.
    const auto styleIds = f.childIds ("StyleData");
    EXPECT_TRUE (styleIds.contains ("textColour") && styleIds.contains ("bgColour")) << styleIds.joinIntoString (",");
    for (auto* skipped : { "codeBgColour", "linkBgColour", "codeColour", "linkColour", "tableHeaderBgColour", "tableLineColour", "tableBgColour" })
        EXPECT_FALSE (styleIds.contains (skipped)) << skipped;
    for (auto& id : styleIds)
        EXPECT_EQ (f.childInfo ("StyleData", id)["Type"].toString(), id.contains ("Colour") ? "ColourChooser" : "TextInput") << id;
}

TEST (MultipagePropertyEditor, ImageAssetsAreOfferedAsReferences)
{
    TaskFixture edited (R"({"Properties": {"Header": "T"}, "Assets": [
                             {"Type": 0, "ID": "bg", "Filename": "", "Data": "", "OperatingSystem": 0},
                             {"Type": 4, "ID": "sheet", "Filename": "", "Data": "", "OperatingSystem": 0}],
                           "Children": [{"Type": "List", "Children": []}]})");
    Dialog::PageInfo info;
    edited.dialog->fillPropertyEditor (info);

    ASSERT_EQ (info.childItems.size(), 3);
    int choices = 0;
    for (auto& child : info.childItems[0]->childItems)
        if (child->data["ID"] == juce::var ("Image") || child->data["ID"] == juce::var ("Icon"))
            choices += child->data["Items"].toString() == "None\n${bg}\n" ? 1 : 0;
    EXPECT_EQ (choices, 2);

    for (auto& child : info.childItems[1]->childItems)
        if (child->data["ID"] == juce::var ("StyleSheet"))
        {
            EXPECT_EQ (child->data["Items"].toString(), "None\n${sheet}\nNone\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup");
        }
}

TEST (MultipagePropertyEditor, CheckingThePageRestylesTheEditedDialogAtOnce)
{
    PropertyEditorFixture f;
    auto* msg = f.edited.find<Dialog::PageBase> ("msg");
    ASSERT_NE (msg, nullptr);
    // The text element hands its id to the label it wraps.
    auto* label = msg->getChildComponent (0);
    ASSERT_NE (label, nullptr);
    const auto sheetColourOf = [&] {
        auto sheet = f.edited.dialog->css.getForComponent (label);
        auto area = label->getLocalBounds().toFloat();
        return sheet != nullptr ? sheet->getColourOrGradient (area, { "color", 0 }).first : juce::Colour();
    };
    // The text is drawn in the sheet's colour: count its pure red pixels.
    const auto redPixelsOf = [&] {
        return test::countPixels (label->createComponentSnapshot (label->getLocalBounds()), test::isStrongRed);
    };
    EXPECT_NE (sheetColourOf(), juce::Colours::red);
    EXPECT_EQ (redPixelsOf(), 0);

    // The editor's values were written into the shower's state when the page was shown.
    auto g = f.shower.state->globalState;
    EXPECT_EQ (g["Properties"]["Header"].toString(), "Old title");
    EXPECT_EQ (g["LayoutData"]["StyleSheet"].toString(), "Dark");

    auto* style = f.findEditor<factory::CodeEditor> ("LayoutData", "Style");
    auto* header = f.findEditor<factory::TextInput> ("Properties", "Header");
    ASSERT_NE (style, nullptr);
    ASSERT_NE (header, nullptr);
    style->document.replaceAllContent ("#msg { color: #FF0000; }");
    header->getTextEditor().setText ("New title", true); // sends the text-changed message

    f.edited.dialog->setSize (600, 400);
    ASSERT_TRUE (f.shower.dialog->navigate (true));

    // The shower went on to its own page, and the edited dialog took the values at once.
    EXPECT_EQ (f.shower.state->currentPageIndex, 1);
    EXPECT_EQ (f.edited.dialog->layoutSettings.additionalStyle, "#msg { color: #FF0000; }");
    EXPECT_EQ (f.edited.dialog->properties["Header"].toString(), "New title");
    EXPECT_EQ (f.edited.dialog->properties["Subtitle"].toString(), "sub");
    EXPECT_EQ (sheetColourOf(), juce::Colours::red);

    ASSERT_GT (label->getWidth(), 4);
    EXPECT_GT (redPixelsOf(), 3);
}

TEST (MultipagePropertyEditor, ATextColourEditedAndAFailingEntryStillApply)
{
    PropertyEditorFixture f;
    auto* header = f.findEditor<factory::TextInput> ("Properties", "Header");
    auto* colour = f.findEditor<factory::ColourChooser> ("StyleData", "textColour");
    ASSERT_NE (header, nullptr);
    ASSERT_NE (colour, nullptr);

    // The required title left empty: the page stays, marked, but the edits are applied.
    header->getTextEditor().setText ("", true);
    colour->getSelector().setCurrentColour (juce::Colour (0xff123456), juce::sendNotificationSync);
    EXPECT_FALSE (f.shower.dialog->navigate (true));

    EXPECT_EQ (f.shower.state->currentPageIndex, 0);
    EXPECT_EQ (f.shower.dialog->getCurrentErrorElement(), header);
    EXPECT_EQ (f.edited.dialog->styleData.textColour, juce::Colour (0xff123456));
    // The refused title is not stored; the dialog keeps the one the editor started with.
    EXPECT_EQ (f.edited.dialog->properties["Header"].toString(), "Old title");
}
