// The script editor's completion list over a fake provider and a small documentation tree: its
// rows from aliases, entries, live objects, constants and the class tree, the filter, the keys
// the editor hands it, its height, its documentation link, its row cap, the deferred deletion
// and the rebuild lock; Escape opening and closing it in the editor.
#include "components/script_debug/JavascriptAutoCompletePopup.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace quor::javascript_autocomplete_tests
{
using Popup = JavascriptCodeEditor::AutoCompletePopup;
using KP = juce::KeyPress;

/** An entry with children of its own. */
struct TreeEntry : public SettableDebugInfo
{
    TreeEntry (const juce::String& n, bool canComplete = true)
    {
        name = n;
        codeToInsert = n;
        category = "Variable";
        autocompleteable = canComplete;
    }

    int getNumChildElements() const override { return children.size(); }
    Ptr getChildElement (int index) override { return children[index]; }

    TreeEntry* child (const juce::String& n)
    {
        children.add (new TreeEntry (n));
        return static_cast<TreeEntry*> (children.getLast().get());
    }

    juce::ReferenceCountedArray<DebugInformationBase> children;
};

/** A live object with documented and undocumented functions and two constants, one of which
    has a child entry of its own. */
struct EngineObject : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override { return internal ? "Hidden" : "Engine"; }
    juce::String getCategory() const override { return "API call"; }
    bool isInternalObject() const noexcept override { return internal; }

    void getAllFunctionNames (juce::Array<juce::Identifier>& names) const override
    {
        names.addArray ({ juce::Identifier ("getSampleRate"), juce::Identifier ("secretThing") });
    }

    void getAllConstants (juce::Array<juce::Identifier>& names) const override
    {
        names.addArray ({ juce::Identifier ("Version"), juce::Identifier ("Answer") });
    }

    DebugInformationBase* getChildElementByName (const juce::Identifier& id) override
    {
        if (id != juce::Identifier ("Version"))
            return nullptr;

        auto* e = new SettableDebugInfo();
        e->name = "Engine.Version";
        e->codeToInsert = "Engine.Version";
        e->dataType = "String";
        e->value = "1.0";
        e->category = "Constant";
        return e;
    }

    juce::var getConstantValue (int index) const override
    {
        // Only "Answer" (index 1) is asked for its value; index 0 has a child entry.
        return index == 1 ? juce::var (42) : juce::var ("wrong index");
    }

    bool internal = false;
};

struct FakeProvider : public ApiProviderBase
{
    int getEntryCount() const override { return entries.size(); }

    DebugInformationBase::Ptr getEntry (int index) override
    {
        ++entryReads;
        return entries[index];
    }

    juce::ReferenceCountedArray<DebugInformationBase> entries;
    std::atomic<int> entryReads { 0 };
};

juce::ValueTree method (const char* name, const char* arguments, const char* description)
{
    return juce::ValueTree ("method", { { "name", name }, { "arguments", arguments }, { "description", description } });
}

juce::ValueTree makeDocs()
{
    juce::ValueTree docs ("Api"), engine ("Engine"), synth ("Synth");
    engine.appendChild (method ("getSampleRate", "()", "The sample rate."), nullptr);
    engine.appendChild (method ("notLive", "()", "Not among the object's functions."), nullptr);
    synth.appendChild (method ("addNoteOn", "(int channel, int noteNumber)", "Plays a note."), nullptr);
    synth.appendChild (method ("getNumPressedKeys", "()", "Counts keys."), nullptr);
    docs.appendChild (engine, nullptr);
    docs.appendChild (synth, nullptr);
    return docs;
}

struct FakeHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProvider() override { return withProvider ? &provider : nullptr; }
    juce::ValueTree getApiDocumentation() override { return docs; }

    FakeProvider provider;
    juce::ValueTree docs = makeDocs();
    bool withProvider = true;
};

struct Rig
{
    Rig()
    {
        auto* counter = new TreeEntry ("counter");
        counter->child ("counter.inner")->child ("counter.inner.deep");
        auto* closed = new TreeEntry ("closed", false);
        closed->child ("closed.hiddenChild");
        holder.provider.entries.add (counter);
        holder.provider.entries.add (closed);
        holder.provider.entries.add (new ObjectDebugInformation (&engine, 3));
        hidden.internal = true;
        auto* internalEntry = new ObjectDebugInformation (&hidden, 3);
        holder.provider.entries.add (internalEntry);

        doc.setNewLineCharacters ("\n");
        editor = std::make_unique<JavascriptCodeEditor> (doc, &tokeniser, &holder, juce::Identifier ("onInit"));
        editor->setTabSize (4, false);
        editor->setBounds (0, 0, 600, 400);
    }

    void setText (const juce::String& marked)
    {
        doc.replaceAllContent (marked.replace ("|", ""));
        editor->moveCaretTo ({ doc, juce::jmax (0, marked.indexOf ("|")) }, false);
    }

    std::unique_ptr<Popup> open (const juce::String& token) { return std::make_unique<Popup> (15, editor.get(), &holder, token); }

    /** The popup opened by Escape in the editor. */
    Popup* escape()
    {
        editor->keyPressed (KP (KP::escapeKey));
        return editor->getAutocompletePopup();
    }

    bool key (int code, juce::juce_wchar c = 0) { return editor->keyPressed (KP (code, {}, c)); }

    static juce::StringArray names (const Popup& p)
    {
        juce::StringArray s;

        for (int i = 0; i < const_cast<Popup&> (p).getNumRows(); ++i)
            s.add (p.getVisibleRow (i)->name);

        return s;
    }

    EngineObject engine, hidden;
    FakeHolder holder;
    juce::CodeDocument doc;
    JavascriptTokeniser tokeniser;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

TEST (JavascriptAutoCompletePopup, RowsComeFromAliasesEntriesObjectsConstantsAndTheClassTree)
{
    Rig r;
    r.editor->variableAliases.add ({ "g", "Graphics" });

    auto p = r.open ("");
    EXPECT_EQ (Rig::names (*p).joinIntoString ("|"),
               "g|counter|counter.inner|counter.inner.deep|closed|Engine"
               "|Engine.getSampleRate()|Engine.secretThing()|Engine.Version|Engine.Answer"
               "|Synth.addNoteOn(int channel, int noteNumber)|Synth.getNumPressedKeys()");

    // Alias row, object function with its description, undocumented function, both constants.
    const auto* alias = p->getVisibleRow (0);
    EXPECT_EQ (alias->category, "Template");
    EXPECT_EQ (alias->value, "Graphics");
    EXPECT_EQ (alias->className, "Graphics");

    const auto* documented = p->getVisibleRow (6);
    EXPECT_EQ (documented->className, "Engine");
    EXPECT_EQ (documented->category, "API call");
    EXPECT_EQ (documented->type, 41);
    EXPECT_TRUE (documented->description.getText().contains ("The sample rate."));

    const auto* withChild = p->getVisibleRow (8);
    EXPECT_EQ (withChild->category, "Constant");
    EXPECT_EQ (withChild->value, "1.0");

    // The value of the constant without a child entry is asked by its own index (1), not by a
    // counter of such constants (which would ask 0).
    const auto* plain = p->getVisibleRow (9);
    EXPECT_EQ (plain->value, "42");
    EXPECT_EQ (plain->typeName, "int");

    // The filter ignores case and keeps the order.
    p->filterRows ("SAMPLE");
    EXPECT_EQ (Rig::names (*p).joinIntoString ("|"), "Engine.getSampleRate()");
    p->filterRows ("inner");
    EXPECT_EQ (Rig::names (*p).joinIntoString ("|"), "counter.inner|counter.inner.deep");

    // Without a provider only the alias and nothing of the tree (which needs the provider).
    r.holder.withProvider = false;
    auto bare = r.open ("");
    EXPECT_EQ (Rig::names (*bare).joinIntoString ("|"), "g");
}

TEST (JavascriptAutoCompletePopup, MemberTokensGiveObjectClassAndAliasRows)
{
    struct Case
    {
        const char* token;
        const char* rows;
    };

    const Case cases[] = {
        { "Engine.get", "Engine.getSampleRate()" },
        { "Engine.", "Engine.getSampleRate()|Engine.secretThing()|Engine.Version|Engine.Answer" },
        { "Synth.", "Synth.addNoteOn(int channel, int noteNumber)|Synth.getNumPressedKeys()" },
        { "Synth.get", "Synth.getNumPressedKeys()" },
        { "s.", "s.addNoteOn(int channel, int noteNumber)|s.getNumPressedKeys()" },
        { "Nothing.", "" },
    };

    for (const auto& c : cases)
    {
        Rig r;
        r.editor->variableAliases.add ({ "s", "Synth" });
        auto p = r.open (c.token);
        auto rows = Rig::names (*p);
        rows.removeString ("s"); // the alias row itself, shown for every token that holds its name
        EXPECT_EQ (rows.joinIntoString ("|"), juce::String (c.rows)) << c.token;
    }
}

TEST (JavascriptAutoCompletePopup, HeightFollowsTheVisibleRows)
{
    struct Case
    {
        int rows, height;
    };

    // f = 15: (15 + 4) * n + 45, plus 6 below 200, else 206.
    for (const auto c : { Case { 0, 51 }, Case { 6, 165 }, Case { 7, 184 }, Case { 8, 203 }, Case { 9, 206 }, Case { 30, 206 } })
    {
        Rig r;
        r.holder.withProvider = false;
        r.holder.docs = juce::ValueTree ("Api");

        for (int i = 0; i < c.rows; ++i)
            r.editor->variableAliases.add ({ "v" + juce::String (i), "C" });

        auto p = r.open ("");
        EXPECT_EQ (p->getNumRows(), c.rows);
        EXPECT_EQ (p->getHeight(), c.height) << c.rows;
        EXPECT_EQ (p->getWidth(), 456);
        EXPECT_EQ (p->getListBox().getBounds(), juce::Rectangle<int> (3, 48, 450, c.height - 51));
    }
}

TEST (JavascriptAutoCompletePopup, KeysNarrowRebuildSelectAndClose)
{
    Rig r;
    r.setText ("Engine|");
    auto* p = r.escape();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getCurrentText(), "Engine");
    const auto allRows = p->getNumAllRows();

    // "." crosses into the members: the rows are rebuilt. The popup does not consume the
    // character keys, so the editor types them.
    r.key ('.', '.');
    EXPECT_EQ (p->getCurrentText(), "Engine.");
    EXPECT_EQ (p->getNumAllRows(), 4);
    EXPECT_EQ (r.doc.getAllContent(), "Engine.");

    // A letter narrows without rebuilding.
    r.key ('V', 'V');
    EXPECT_EQ (r.doc.getAllContent(), "Engine.V");
    EXPECT_EQ (p->getNumAllRows(), 4);
    EXPECT_EQ (Rig::names (*p).joinIntoString ("|"), "Engine.Version");

    // Backspace over the letter narrows back, over the full stop rebuilds the wide list.
    r.key (KP::backspaceKey);
    EXPECT_EQ (p->getNumRows(), 4);
    r.key (KP::backspaceKey);
    EXPECT_EQ (r.doc.getAllContent(), "Engine");
    EXPECT_EQ (p->getCurrentText(), "Engine");
    EXPECT_EQ (p->getNumAllRows(), allRows);

    // Up and Down stay inside the rows.
    r.key ('.', '.');
    EXPECT_TRUE (r.key (KP::upKey));
    EXPECT_EQ (p->getSelectedIndex(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (r.key (KP::downKey));
    EXPECT_EQ (p->getSelectedIndex(), 3);
    EXPECT_TRUE (r.key (KP::upKey));
    EXPECT_EQ (p->getSelectedIndex(), 2);

    // The link of the selected row names its class and method.
    EXPECT_TRUE (r.key (KP::upKey));
    EXPECT_TRUE (r.key (KP::upKey));
    EXPECT_EQ (p->getDocumentationLink().getSourceText(), "scripting/scripting-api/engine#getsamplerate/");

    // Return on a selected row inserts its code, is consumed, and the argument list is selected.
    juce::Component::SafePointer<Popup> safe (p);
    EXPECT_TRUE (r.key (KP::returnKey));
    EXPECT_EQ (r.editor->getAutocompletePopup(), nullptr);
    EXPECT_EQ (r.doc.getAllContent(), "Engine.getSampleRate()");

    // The popup is deleted after the key's message, not inside its own callback.
    EXPECT_NE (safe.getComponent(), nullptr);
    EXPECT_FALSE (safe->isVisible());
    EXPECT_TRUE (test::pumpUntil ([&] { return safe.getComponent() == nullptr; }));
}

TEST (JavascriptAutoCompletePopup, ClosingKeysAreTypedAndReturnWithoutSelectionBreaksTheLine)
{
    struct Case
    {
        const char* name;
        int code;
        juce::juce_wchar c;
        const char* after;
    };

    const Case cases[] = {
        { "return without a selected row", KP::returnKey, 0, "Eng\n|" },
        { "space", KP::spaceKey, ' ', "Eng |" },
        { "tab", KP::tabKey, '\t', "Eng\t|" },
        { "semicolon", ';', ';', "Eng;|" },
        { "open parenthesis", '(', '(', "Eng(|)" },
    };

    for (const auto& c : cases)
    {
        Rig r;
        r.setText ("Eng|");
        auto* p = r.escape();
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->getSelectedIndex(), -1);
        r.key (c.code, c.c);
        EXPECT_EQ (r.editor->getAutocompletePopup(), nullptr) << c.name;
        auto text = r.doc.getAllContent();
        const auto caret = r.editor->getCaretPos().getPosition();
        EXPECT_EQ (text.substring (0, caret) + "|" + text.substring (caret), juce::String (c.after)) << c.name;
        test::pumpMessages (0);
    }
}

TEST (JavascriptAutoCompletePopup, EscapeOpensBelowTheCaretAndClosesWithoutInserting)
{
    Rig r;
    juce::Component window;
    window.setSize (800, 600);
    window.addAndMakeVisible (*r.editor);
    r.setText ("x;\ny;\naddNo|");

    auto* p = r.escape();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getParentComponent(), &window);
    EXPECT_EQ (Rig::names (*p).joinIntoString ("|"), "Synth.addNoteOn(int channel, int noteNumber)");

    const auto caret = r.editor->getCharacterBounds ({ r.doc, 2, 0 });
    EXPECT_GT (caret.getY(), 0);
    EXPECT_EQ (p->getY(), caret.getBottom());
    EXPECT_EQ (p->getX(), caret.getX());

    r.editor->keyPressed (KP (KP::escapeKey));
    EXPECT_EQ (r.editor->getAutocompletePopup(), nullptr);
    EXPECT_EQ (r.doc.getAllContent(), "x;\ny;\naddNo");

    // A token without rows shows nothing.
    r.setText ("zzzz|");
    EXPECT_EQ (r.escape(), nullptr);

    // Ranges of Ctrl+D take Escape first.
    r.setText ("addNo|");
    r.editor->setHighlightedRegion ({ 0, 3 });
    r.editor->addNextOccurrence();
    EXPECT_EQ (r.escape(), nullptr);
    EXPECT_NE (r.escape(), nullptr);
    test::pumpMessages (0);
}

TEST (JavascriptAutoCompletePopup, ManyEntriesAreCutAtTheRowCap)
{
    Rig r;
    r.holder.provider.entries.clear();

    for (int i = 0; i < 100000; ++i)
        r.holder.provider.entries.add (new TreeEntry ("v" + juce::String (i)));

    r.holder.provider.entryReads = 0;
    auto p = r.open ("");
    EXPECT_EQ (p->getNumAllRows(), Popup::maxRows);
    EXPECT_LE (r.holder.provider.entryReads.load(), Popup::maxRows);
    EXPECT_EQ (p->getHeight(), 206);
}

TEST (JavascriptAutoCompletePopup, RowsAreNeverReadWhileTheScriptThreadRebuildsThem)
{
    // The script thread replaces every entry inside the rebuild scope; the popup refilters on
    // this thread. Each generation's entries carry its number: a popup either sees all of one
    // generation or, while a rebuild runs, none.
    Rig r;
    r.holder.docs = juce::ValueTree ("Api");
    constexpr int entriesPerGeneration = 20;
    std::atomic<bool> stop { false };
    std::atomic<int> generations { 0 }, attempts { 0 };

    const auto fill = [&] (int generation)
    {
        r.holder.provider.entries.clear();

        for (int i = 0; i < entriesPerGeneration; ++i)
            r.holder.provider.entries.add (new TreeEntry ("g" + juce::String (generation) + "_" + juce::String (i)));
    };

    fill (0);

    std::thread scriptThread ([&]
    {
        for (int g = 1; ! stop; ++g)
        {
            const auto seen = attempts.load();

            {
                ApiProviderBase::Holder::RebuildScope scope (r.holder);
                fill (g);
                generations = g;
            }

            // Each rebuild waits for one refilter, so neither side starves the other.
            while (! stop && attempts.load() == seen)
                std::this_thread::yield();
        }
    });

    int complete = 0, skipped = 0;

    while (complete < 50 || generations < 50)
    {
        auto p = r.open ("g");
        ++attempts;
        juce::StringArray prefixes;

        for (int i = 0; i < p->getNumRows(); ++i)
            if (p->getVisibleRow (i)->name.startsWith ("g"))
                prefixes.addIfNotAlreadyThere (p->getVisibleRow (i)->name.upToFirstOccurrenceOf ("_", false, false));

        const auto entryRows = p->getNumRows();

        if (entryRows == 0)
            ++skipped;
        else
        {
            EXPECT_EQ (entryRows, entriesPerGeneration);
            EXPECT_EQ (prefixes.size(), 1);
            ++complete;
        }
    }

    stop = true;
    scriptThread.join();
    EXPECT_GE (complete, 50);
    RecordProperty ("skipped", skipped);
}

} // namespace quor::javascript_autocomplete_tests
