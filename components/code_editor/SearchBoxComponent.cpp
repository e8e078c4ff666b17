#include "components/code_editor/SearchBoxComponent.h"

#include "tools/helpers/RegexFunctions.h"
#include "tools/text/Utf8.h"

#include <algorithm>
#include <string_view>

namespace mcl
{

namespace
{
const char* const iconNames[] = { "next", "prev", "selectAll", "close", "case", "regex", "whole" };

/** The characters of s into result (its storage kept for the next text). */
void toUtf32 (const juce::String& s, std::u32string& result)
{
    result.clear();

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());
}

bool isWordCharacter (char32_t c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c);
}

char32_t lower (char32_t c) noexcept
{
    return (char32_t) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c);
}

/** A text and, for a search that ignores case, its characters in lower case, kept apart
    from the text: the case is folded once per character, not once per comparison, and
    whole words are judged on the text's own characters. */
struct SearchText
{
    void fold (bool caseSensitive)
    {
        if (caseSensitive)
            return;

        folded.resize (text.size());
        std::transform (text.begin(), text.end(), folded.begin(), lower);
    }

    const std::u32string& compared (bool caseSensitive) const noexcept { return caseSensitive ? text : folded; }

    std::u32string text, folded;
};

/** Every occurrence of needle (folded like the hay) in hay (overlapping ones too) with the
    options; calls found with the start index of each. */
template <typename Found>
void findIn (const SearchText& hay, const std::u32string& needle, bool caseSensitive, bool wholeWord, Found&& found)
{
    const auto& text = hay.text;
    const auto& compared = hay.compared (caseSensitive);
    const auto n = needle.size();

    if (n == 0 || text.size() < n)
        return;

    for (auto p = compared.find (needle); p != std::u32string::npos; p = compared.find (needle, p + 1))
    {
        if (wholeWord && ((p > 0 && isWordCharacter (text[p - 1])) || (p + n < text.size() && isWordCharacter (text[p + n]))))
            continue;

        found (p);
    }
}

/** The needle of a search: its characters, folded for a search that ignores case. */
std::u32string needleOf (const juce::String& text, bool caseSensitive)
{
    SearchText t;
    toUtf32 (text, t.text);
    t.fold (caseSensitive);
    return t.compared (caseSensitive);
}

int countCharacters (std::string_view bytes) noexcept
{
    int n = 0;

    for (auto c : bytes)
        n += (static_cast<unsigned char> (c) & 0xc0) != 0x80 ? 1 : 0;

    return n;
}

/** The path of a short text in the default font, as an icon. */
juce::Path textIcon (const juce::String& text, bool underline)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (juce::Font (20.0f, juce::Font::bold), text, 0.0f, 0.0f);
    juce::Path p;
    ga.createPath (p);

    if (underline)
    {
        const auto b = p.getBounds();
        p.addRectangle (b.getX(), b.getBottom() + 2.0f, b.getWidth(), 2.0f);
    }

    return p;
}

juce::Path arrowIcon (bool down)
{
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 20.0f, 0.0f, 10.0f, 12.0f);
    p.addRectangle (7.0f, -12.0f, 6.0f, 12.0f);

    if (! down)
        p.applyTransform (juce::AffineTransform::verticalFlip (0.0f));

    return p;
}
} // namespace

SearchBoxComponent::SearchBoxComponent (TextDocument& doc, float zoom)
    : caseButton ("case", nullptr, *this),
      regexButton ("regex", nullptr, *this),
      wholeButton ("whole", nullptr, *this),
      nextButton ("next", this, *this),
      prevButton ("prev", this, *this),
      selectAllButton ("selectAll", nullptr, *this),
      closeButton ("close", nullptr, *this),
      document (doc)
{
    auto font = document.getFont();
    font.setHeight (font.getHeight() * (std::isfinite (zoom) && zoom > 0.0f ? zoom : 1.0f));
    editor.setFont (font);
    editor.setCaretVisible (true);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::black);
    editor.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (editor);
    editor.addKeyListener (this);
    editor.addListener (this);

    selectAllButton.onClick = [this] { selectAllResults(); };
    closeButton.onClick = [this] { postKeyToParent (juce::KeyPress (juce::KeyPress::escapeKey)); };

    for (auto* b : { &caseButton, &wholeButton, &regexButton })
    {
        b->addSelfAsListener();
        b->onClick = [this] { search (editor.getText()); };
    }

    const std::pair<quor::QuorShapeButton*, const char*> tips[] = {
        { &caseButton, "Case sensitive search" },     { &regexButton, "Enable regex pattern matching" },
        { &wholeButton, "Search for whole word" },    { &nextButton, "Goto next match (Return)" },
        { &prevButton, "Goto previous match" },       { &selectAllButton, "Select all occurrences" },
        { &closeButton, "Close search (Escape)" },
    };

    for (auto [button, tip] : tips)
    {
        button->setTooltip (tip);
        addAndMakeVisible (button);
    }

    caseButton.setToggleStateAndUpdateIcon (true, true);
    caseButton.refreshShape();
}

SearchBoxComponent::~SearchBoxComponent()
{
    document.setSearchResults ({});
    sendChange();
    editor.removeKeyListener (this);
    editor.removeListener (this);
}

juce::Path SearchBoxComponent::createPath (const juce::String& name)
{
    for (auto* n : iconNames)
        ids.addIfNotAlreadyThere (n);

    if (name == "next")
        return arrowIcon (true);

    if (name == "prev")
        return arrowIcon (false);

    if (name == "selectAll")
    {
        juce::Path p;

        for (int i = 0; i < 3; ++i)
            p.addRoundedRectangle (0.0f, (float) i * 7.0f, 20.0f, 4.0f, 1.5f);

        return p;
    }

    if (name == "close")
    {
        juce::Path p;
        p.addRectangle (-1.5f, -12.0f, 3.0f, 24.0f);
        p.addRectangle (-12.0f, -1.5f, 24.0f, 3.0f);
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f));
        return p;
    }

    if (name == "case")
        return textIcon ("Aa", false);

    if (name == "regex")
        return textIcon (".*", false);

    if (name == "whole")
        return textIcon ("ab", true);

    return {};
}

//==============================================================================
juce::Array<Selection> SearchBoxComponent::findPlain (const juce::String& text)
{
    juce::Array<Selection> results;
    const auto n = text.length();

    if (n == 0)
        return results;

    const auto caseSensitive = caseButton.getToggleState();
    const auto wholeWord = wholeButton.getToggleState();
    auto& store = document.getLineStore();
    const auto numLines = document.getNumLines();

    if (text.containsAnyOf ("\r\n"))
    {
        // A text over several lines: the lines are searched as one text joined by "\n".
        juce::StringArray all;

        for (int i = 0; i < numLines; ++i)
            all.add (store.getString (i));

        SearchText joined;
        toUtf32 (all.joinIntoString ("\n"), joined.text);
        joined.fold (caseSensitive);
        const auto& hay = joined.text;
        int line = 0, column = 0;
        size_t walked = 0;
        // A hit spans the text as it is searched, its "\r\n" as the one "\n" of the lines.
        const auto searched = text.replace ("\r\n", "\n");
        const auto span = (size_t) searched.length();

        findIn (joined, needleOf (searched, caseSensitive), caseSensitive, wholeWord, [&] (size_t p)
        {
            for (; walked < p; ++walked)
            {
                if (hay[walked] == '\n')
                    ++line, column = 0;
                else
                    ++column;
            }

            auto endLine = line, endColumn = column;

            for (size_t i = p; i < p + span && i < hay.size(); ++i)
            {
                if (hay[i] == '\n')
                    ++endLine, endColumn = 0;
                else
                    ++endColumn;
            }

            results.add (Selection ({ line, column }, { endLine, endColumn }));
        });

        return results;
    }

    // One pair of buffers for every line: a line costs no allocation once the longest
    // line so far has been read.
    const auto needleCharacters = needleOf (text, caseSensitive);
    SearchText lineCharacters;

    const auto searchCharactersOf = [&] (int i, const juce::String& line)
    {
        toUtf32 (line, lineCharacters.text);
        lineCharacters.fold (caseSensitive);
        findIn (lineCharacters, needleCharacters, caseSensitive, wholeWord,
                [&] (size_t p) { results.add (Selection ({ i, (int) p }, { i, (int) p + n })); });
    };

    const std::string_view needle (text.toRawUTF8());

    if (caseSensitive && ! wholeWord && quor::utf8::isValid (needle.data(), needle.size()))
    {
        // Byte search of well-formed UTF-8 finds exactly the character matches (no match
        // can start inside a character, and each character has one form), and only the hits
        // are counted back into columns. A line's bytes are measured up to its terminator
        // (strlen): juce::String::getNumBytesAsUTF8 decodes every character just to count
        // them, which cost more than the search. A line (or a pattern) that is not
        // well-formed (the store keeps each line's answer) is searched over its characters
        // as JUCE decodes and shows them: there a stray continuation byte is a character of
        // its own and an overlong form stands for another character's bytes.
        constexpr int linesAhead = 8;

        for (int i = 0; i < numLines; ++i)
        {
            // Each line is an object of its own on the heap, its text a block of its own, a
            // few hundred bytes from the next line's: the walk waits on memory, not on the
            // comparisons. Fetching the entry two strides ahead and the text of the entry one
            // stride ahead (its pointer fetched by then) keeps those loads in flight together.
            if (auto* e = store.getEntry (i + 2 * linesAhead))
                __builtin_prefetch (&e->string);

            if (auto* e = store.getEntry (i + linesAhead))
                __builtin_prefetch (e->string.getCharPointer().getAddress());

            auto* e = store.getEntry (i);

            if (e == nullptr)
                continue;

            if (! e->isWellFormed())
            {
                searchCharactersOf (i, e->string);
                continue;
            }

            const std::string_view hay (e->string.toRawUTF8());

            size_t counted = 0;
            int column = 0;

            for (auto p = hay.find (needle); p != std::string_view::npos; p = hay.find (needle, p + 1))
            {
                column += countCharacters (hay.substr (counted, p - counted));
                counted = p;
                results.add (Selection ({ i, column }, { i, column + n }));
            }
        }

        return results;
    }

    for (int i = 0; i < numLines; ++i)
        searchCharactersOf (i, store.getString (i));

    return results;
}

juce::Array<Selection> SearchBoxComponent::findRegex (const juce::String& pattern)
{
    juce::Array<Selection> results;

    if (pattern.isEmpty())
        return results;

    const auto& store = document.getLineStore();
    juce::StringArray all;

    for (int i = 0; i < document.getNumLines(); ++i)
        all.add (store.getString (i));

    const auto found = quor::RegexFunctions::findMatchRangesWithin (pattern, all.joinIntoString ("\n"), regexStepBudget, maxResults);

    using Outcome = quor::RegexFunctions::BoundedRanges::Outcome;
    problem = found.outcome == Outcome::invalidPattern ? Problem::invalidPattern
            : found.outcome == Outcome::complete       ? Problem::none
                                                        : Problem::stopped;

    // Character offsets into (line, column): the ranges come in order, so one walk suffices.
    int line = 0, lineStart = 0;

    const auto positionOf = [&] (int offset)
    {
        while (line < all.size() - 1 && offset > lineStart + all[line].length())
        {
            lineStart += all[line].length() + 1;
            ++line;
        }

        return juce::Point<int> (line, offset - lineStart);
    };

    results.ensureStorageAllocated (found.ranges.size());

    for (const auto& r : found.ranges)
    {
        const auto start = positionOf (r.getStart());
        const auto end = positionOf (r.getEnd());
        results.add (Selection (start, end));
    }

    return results;
}

void SearchBoxComponent::search (const juce::String& text)
{
    problem = Problem::none;
    document.setSearchResults (regexButton.getToggleState() ? findRegex (text) : findPlain (text));
    sendChange();
    repaint();
}

void SearchBoxComponent::step (bool forwards)
{
    const auto& results = document.getSearchResults();
    const auto a = document.getSelection (0).head();
    Selection chosen;

    if (! results.isEmpty())
    {
        chosen = forwards ? results.getFirst() : results.getLast();

        if (forwards)
        {
            for (const auto& r : results)
                if (Selection::isBefore (a, r.head()))
                {
                    chosen = r;
                    break;
                }
        }
        else
        {
            for (int i = results.size(); --i >= 0;)
                if (Selection::isBefore (results.getReference (i).head(), a))
                {
                    chosen = results.getReference (i);
                    break;
                }
        }
    }

    const auto o = chosen.oriented();
    document.setSelections ({ Selection (o.head(), o.tail()) }, true);
    sendChange();
}

void SearchBoxComponent::selectAllResults()
{
    document.setSelections (document.getSearchResults(), true);
    document.setSearchResults ({});
    sendChange();
    repaint();
}

void SearchBoxComponent::addListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void SearchBoxComponent::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove (i);
}

void SearchBoxComponent::sendChange()
{
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->searchResultsChanged();
}

juce::String SearchBoxComponent::getCountText() const
{
    return juce::String (document.getSearchResults().size()) + " matches";
}

//==============================================================================
void SearchBoxComponent::textEditorTextChanged (juce::TextEditor&)
{
    search (editor.getText());
}

bool SearchBoxComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if (plain && key.isKeyCode (juce::KeyPress::returnKey))
    {
        nextButton.triggerClick();
        return true;
    }

    if (plain && key.isKeyCode (juce::KeyPress::escapeKey))
    {
        postKeyToParent (key);
        return true;
    }

    return false;
}

void SearchBoxComponent::postKeyToParent (const juce::KeyPress& key)
{
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());

    juce::MessageManager::callAsync ([parent, key]
    {
        if (parent != nullptr)
            parent->keyPressed (key);
    });
}

void SearchBoxComponent::buttonClicked (juce::Button* b)
{
    step (b != &prevButton);
}

juce::Font SearchBoxComponent::getBoxFont() const
{
    auto f = editor.getFont();
    f.setHeight (f.getHeight() * 0.8f);
    return f.boldened();
}

void SearchBoxComponent::paint (juce::Graphics& g)
{
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 5, {}).drawForRectangle (g, getLocalBounds());
    g.fillAll (juce::Colour (0xff444444));
    g.setFont (getBoxFont());
    g.setColour (problem == Problem::none ? juce::Colours::white.withAlpha (0.8f) : juce::Colour (0xffff6666));
    g.drawText (getCountText(), juce::Rectangle<int> (8, 0, juce::jmax (getWidth() - 16, 0), getHeight()),
                juce::Justification::centredLeft, true);
}

void SearchBoxComponent::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto L = juce::jmin (W - juce::jmin (W, 138), (int) std::ceil (getBoxFont().getStringWidthFloat ("1230 matches")));
    const auto y = juce::jmin (H, 2) + 6;
    const auto h = H >= 4 ? juce::jmax (H - 4 - 12, 0) : 0;

    caseButton.setBounds (L + 6, y, 20, h);
    regexButton.setBounds (L + 38, y, 20, h);
    wholeButton.setBounds (L + 70, y, 20, h);
    editor.setBounds (L + 96, juce::jmin (H, 2), juce::jmax (0, W - 138 - L - 96), juce::jmax (0, H - 4));
    prevButton.setBounds (W - 138 + 6, y, 20, h);
    nextButton.setBounds (W - 138 + 38, y, 20, h);
    selectAllButton.setBounds (W - 138 + 70, y, 20, h);
    closeButton.setBounds (W - 26, y, 20, h);
}

} // namespace mcl
