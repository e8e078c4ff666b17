// The script editor's tokeniser and completion list against baselines in the same run (median
// of paired rounds, thread CPU time):
// - tokenising a 20,000-line script, against JUCE's C++ tokeniser on the same text (target: at
//   most 1.5);
// - refiltering a completion list of 10,000 entries for one keystroke, against a plain
//   case-insensitive prefix loop over the same names (target: at most 2);
// - opening the list over a provider of 100,000 entries, against one of 100 (target: at most
//   1,000, the ratio of the counts; the row cap keeps it far lower).

#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "components/script_debug/JavascriptAutoCompletePopup.h"

namespace
{
// A provider of n made-up entries, named like "get7Value" or "set12Value". The fixed seed picks
// the same names each run, about half of them with "set".
struct Entries : public quor::ApiProviderBase
{
    explicit Entries (int n)
    {
        juce::Random r (3);

        for (int i = 0; i < n; ++i)
        {
            auto* e = new quor::SettableDebugInfo();
            e->name = (r.nextBool() ? "get" : "set") + juce::String (i) + "Value";
            e->codeToInsert = e->name;
            // The reference-counted array takes the new object over and frees it with the
            // provider.
            entries.add (e);
        }
    }

    int getEntryCount() const override { return entries.size(); }
    quor::DebugInformationBase::Ptr getEntry (int index) override { return entries[index]; }

    juce::ReferenceCountedArray<quor::DebugInformationBase> entries;
};

// Owns the provider and hands out a plain pointer to it, so a holder must outlive the editors and
// popups built on it. Below it is declared before them for that reason.
struct Holder : public quor::ApiProviderBase::Holder
{
    explicit Holder (int n) : provider (n) {}
    quor::ApiProviderBase* getProvider() override { return &provider; }
    Entries provider;
};

// Drives a tokeniser over the whole document as an editor would, and returns the number of tokens.
int tokenise (juce::CodeTokeniser& t, juce::CodeDocument& doc)
{
    juce::CodeDocument::Iterator it (doc);
    int n = 0;

    while (true)
    {
        // Skipped before the end check, so that the line break at the end of the text does not
        // count as a token.
        it.skipWhitespace();

        if (it.isEOF())
            break;

        const auto before = it.getPosition();
        t.readNextToken (it);
        ++n;

        // A tokeniser that consumed nothing would keep the loop on the same spot; stepping over
        // one character makes sure it ends.
        if (it.getPosition() == before)
            it.skip();
    }

    return n;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int rounds = 7;
    using Popup = quor::JavascriptCodeEditor::AutoCompletePopup;

    {
        juce::MemoryOutputStream out;

        // Each pass writes ten lines, so 2000 passes make the 20,000. They mix keywords, numbers,
        // strings and both kinds of comment.
        for (int i = 0; i < 2000; ++i)
            out << "namespace N" << i << "\n{\n\tconst var x = [1, 2.5, \"s\"];\n\treg r = 0; // note\n"
                << "\tinline function f(a, b)\n\t{\n\t\tif (a === b) return Math.max(a, b) * 1.5e3;\n"
                << "\t\tConsole.print(\"text \" + a); /* c */\n\t}\n}\n";

        juce::CodeDocument doc;
        doc.replaceAllContent (out.toString());
        quor::JavascriptTokeniser ours;
        juce::CPlusPlusCodeTokeniser cpp;
        int a = 0, b = 0;

        // The baseline, JUCE's tokeniser, goes first and ours second. Both walk the same document
        // with the same loop, so only the tokenisers differ.
        quor::bench::reportRatio ("tokenising a 20,000-line script, against JUCE's C++ tokeniser",
                                  quor::bench::medianPairedRatio (rounds, [&] { b += tokenise (cpp, doc); },
                                                                  [&] { a += tokenise (ours, doc); }),
                                  1.5);
    }

    // Empty and shared by the editors below, which keep references to it; it is declared outside
    // their blocks to outlive them.
    juce::CodeDocument doc;
    quor::JavascriptTokeniser tokeniser;

    {
        Holder holder (10000);
        quor::JavascriptCodeEditor editor (doc, &tokeniser, &holder, "onInit");
        Popup popup (15, &editor, &holder, "");
        // One word typed letter by letter. Each run starts again at "s" after "set12", so the list
        // has to widen as well as narrow.
        const juce::StringArray inputs { "s", "se", "set", "set1", "set12" };
        juce::StringArray names;

        // Collected before the timing, so the baseline pays for comparing names and not for
        // fetching them.
        for (auto* e : holder.provider.entries)
            names.add (e->getTextForName());

        int counted = 0;
        // Refilters one existing popup five times, once per input. With "set12" just the numbers
        // 12, 120 to 129 and 1200 to 1299 can match, 111 at most.
        auto filter = [&]
        {
            for (const auto& in : inputs)
                popup.filterRows (in);

            counted += popup.getNumRows();
        };

        // Tests all 10,000 names for each of the five inputs, 50,000 comparisons per run, so the
        // ratio holds per keystroke too.
        auto baseline = [&]
        {
            for (const auto& in : inputs)
                for (const auto& n : names)
                    counted += n.startsWithIgnoreCase (in);
        };

        quor::bench::reportRatio ("refiltering 10,000 completion rows per keystroke, against a case-insensitive prefix loop",
                                  quor::bench::medianPairedRatio (rounds, baseline, filter), 2.0);
    }

    {
        Holder small (100), large (100000);
        // Made outside the timed functions, so building an editor does not count towards opening
        // the list.
        quor::JavascriptCodeEditor smallEditor (doc, &tokeniser, &small, "onInit"), largeEditor (doc, &tokeniser, &large, "onInit");
        int rows = 0;

        // Each run builds a temporary popup and destroys it again, so the teardown is timed too.
        // Work that grew linearly with the entries would give 100,000 / 100 = 1,000.
        quor::bench::reportRatio ("opening the completion list over 100,000 entries, against 100 entries",
                                  quor::bench::medianPairedRatio (rounds,
                                                                  [&] { rows += Popup (15, &smallEditor, &small, "").getNumRows(); },
                                                                  [&] { rows += Popup (15, &largeEditor, &large, "").getNumRows(); }),
                                  1000.0);
    }

    return 0;
}
