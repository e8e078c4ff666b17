/*
 * Supplies the autocomplete tokens for Faust: one for each row of a built-in library table, then a
 * fixed set of operators, interface primitives and iterations. collectTokens makes new token
 * objects on each call and adds them to the caller's list; the provider itself keeps just the
 * documentation base for the links. Each kind of token builds its description once, in its
 * constructor, and works out its inserted text on request. The library and operator tokens shorten
 * that text according to what was typed, while the interface and iteration snippets ignore the
 * input.
 */
#include "tools/code_editor/FaustLibraryTokenProvider.h"

namespace mcl
{

namespace
{
// The included text lands inside the braces, so it must be a list of Row initialisers. The array
// takes its length from them, and a new row needs no count changed elsewhere.
const FaustLibraryTokenProvider::Row libraryRows[] = {
#include "tools/code_editor/FaustLibraryRows.inc"
};

/** code, or its part after the last "." when the input holds a "." */
juce::String afterLastDotIfTyped (const juce::String& code, const juce::String& input)
{
    // With the code "os.osc(freq)", the input "os.o" gives "osc(freq)" and the input "osc" gives
    // the whole code.
    if (input.containsChar ('.') && code.containsChar ('.'))
        return code.fromLastOccurrenceOf (".", false, false);

    return code;
}

juce::String quoteLine (const juce::String& code, const juce::String& explanation)
{
    // In Markdown, the two spaces before the line break force a new line; without them the
    // explanation would run on behind the code.
    return "> `" + code + "`  \n" + explanation;
}
} // namespace

const FaustLibraryTokenProvider::Row* FaustLibraryTokenProvider::getRows() noexcept
{
    return libraryRows;
}

int FaustLibraryTokenProvider::getNumRows() noexcept
{
    // This works because libraryRows is a real array here. Through the pointer from getRows,
    // sizeof would give the size of a pointer, so users of getRows need this count as their bound.
    return (int) (sizeof (libraryRows) / sizeof (libraryRows[0]));
}

FaustLibraryTokenProvider::LibraryToken::LibraryToken (const Row& row, const juce::String& documentationBase)
    : Token (row.name)
{
    const juce::String usage (juce::CharPointer_UTF8 (row.usage));
    // A row without a usage text inserts its bare name.
    code = usage.isEmpty() ? tokenText : usage;
    priority = 5;
    colour = juce::Colour (0xff772299);
    // The link is the base, "/libs/", the library, "/#" and the anchor joined as they are, so the
    // base should come without a slash at its end.
    description << "`" << usage << "`  \nReference: [" << tokenText << "](" << documentationBase << "/libs/"
                << row.library << "/#" << row.anchor << ")";
}

bool FaustLibraryTokenProvider::LibraryToken::matchesInput (const juce::String& input, const juce::String& prefix, int) const
{
    if (prefix.isEmpty())
        return matchesText (input, tokenText);

    // The prefix must match exactly, including case. With the prefix "os.", the token "os.osc"
    // goes on to the next step and "fi.lowpass" is refused.
    if (! tokenText.startsWith (prefix))
        return false;

    // The input is compared with what follows the prefix: "osc" for "os.osc" after "os.". A prefix
    // without the dot would leave ".osc" instead.
    return matchesText (input, tokenText.substring (prefix.length()));
}

juce::String FaustLibraryTokenProvider::LibraryToken::getInsertText (const juce::String& input) const
{
    return afterLastDotIfTyped (code, input);
}

FaustLibraryTokenProvider::OperatorToken::OperatorToken (const juce::String& symbol, const juce::String& c,
                                                         const juce::String& explanation)
    : Token (symbol), code (c)
{
    priority = 1000;
    colour = juce::Colour (0xff44aa99);
    description = quoteLine (code, explanation);
}

juce::Array<juce::Range<int>> FaustLibraryTokenProvider::OperatorToken::getParameterRanges (const juce::String&) const
{
    juce::Array<juce::Range<int>> ranges;

    // A and B stand for the operands in the code templates, and the first occurrence of each is
    // taken. "(A <: B)" gives [1, 2) and [6, 7); "@(A)" has no B and gives just [2, 3). The
    // positions count from the start of the whole code, and they fit the inserted text because no
    // operator template holds a dot at which getInsertText would cut it.
    for (auto name : { 'A', 'B' })
    {
        const auto i = code.indexOfChar (name);

        if (i >= 0)
            ranges.add ({ i, i + 1 });
    }

    return ranges;
}

juce::String FaustLibraryTokenProvider::OperatorToken::getInsertText (const juce::String& input) const
{
    return afterLastDotIfTyped (code, input);
}

template <int FirstIsLabel>
FaustLibraryTokenProvider::UISnippet<FirstIsLabel>::UISnippet (const juce::String& name, const juce::String& explanation,
                                                                const juce::StringArray& parameters)
    : Token (name), parameterNames (parameters)
{
    priority = FirstIsLabel ? 50 : 60;
    colour = juce::Colour (FirstIsLabel ? 0xff8833aa : 0xff1499cc);
    // The call needs tokenText and parameterNames, which the initialiser list has already set.
    // Being made from a constructor, it runs this class's version even if a derived type overrides
    // it.
    description = quoteLine (getInsertText ({}), explanation);
}

template <int FirstIsLabel>
juce::String FaustLibraryTokenProvider::UISnippet<FirstIsLabel>::getInsertText (const juce::String&) const
{
    juce::StringArray p (parameterNames);

    // Works on the copy, so parameterNames keeps its plain names. Without the test for an empty
    // list, set would append an empty quoted string, and a snippet without parameters would read
    // name("") instead of name().
    if (FirstIsLabel && ! p.isEmpty())
        p.set (0, p[0].quoted());

    // The slider list gives hslider("label", init, min, max, step), and the iteration list gives
    // par(iterator, numIterations, expression) with nothing quoted.
    return tokenText + "(" + p.joinIntoString (", ") + ")";
}

// The template's members are defined in this source file, so other source files can link only to
// the variants instantiated here. Another value of FirstIsLabel would need its own line.
template struct FaustLibraryTokenProvider::UISnippet<0>;
template struct FaustLibraryTokenProvider::UISnippet<1>;

FaustLibraryTokenProvider::FaustLibraryTokenProvider (const juce::String& documentationBase)
    : base (documentationBase)
{
}

void FaustLibraryTokenProvider::collectTokens (TokenCollection::List& tokens)
{
    for (int i = 0; i < getNumRows(); ++i)
        tokens.add (new LibraryToken (libraryRows[i], base));

    // The first argument is the token's text, the second the template that is inserted. An operand
    // has to be a single capital A or B, and neither letter may appear earlier in the template, or
    // getParameterRanges would mark the wrong place.
    tokens.add (new OperatorToken (",", "(A, B)",
        "Parallel composition: A and B are placed one on top of the other without connections; the inputs "
        "and outputs are those of A followed by those of B."));
    tokens.add (new OperatorToken (":", "(A : B)",
        "Sequential composition: each output of A is connected to the corresponding input of B, so A must have "
        "as many outputs as B has inputs. The operator is associative."));
    tokens.add (new OperatorToken ("<:", "(A <: B)",
        "Split composition: the outputs of A are distributed over the inputs of B. Valid when the number of B's "
        "inputs is a multiple of A's outputs: `inputs(B) = k * outputs(A)`."));
    tokens.add (new OperatorToken (":>", "(A :> B)",
        "Merge composition, the opposite of split: the outputs of A are summed into the inputs of B. Valid when "
        "the number of A's outputs is a multiple of B's inputs: `outputs(A) = k * inputs(B)`."));
    tokens.add (new OperatorToken ("~", "(A ~ B)",
        "Recursive composition: makes cycles in the diagram. The inputs of B are fed from the outputs of A "
        "through an implicit one-sample delay (`inputs(B) <= outputs(A)`) and the outputs of B go back to the "
        "inputs of A (`outputs(B) <= inputs(A)`); the remaining inputs and all outputs of A are the result's."));
    tokens.add (new OperatorToken ("@", "@(A)",
        "Delays the signal by A samples: an arbitrary amount that need not be fixed but must be bounded and "
        "never negative."));

    using Primitive = UISnippet<1>;
    // The label comes first in each of these lists, because UISnippet<1> quotes the first entry
    // and no other.
    const juce::StringArray slider { "label", "init", "min", "max", "step" };
    const juce::StringArray label { "label" };
    const juce::StringArray group { "label", "x" };
    const juce::StringArray bargraph { "label", "min", "max" };
    const juce::String groupText = " A group contains other interface elements, which can be groups too; it only "
                                   "labels and delimits a part of the code.";

    tokens.add (new Primitive ("hslider", "Implements a horizontal slider.", slider));
    tokens.add (new Primitive ("vslider", "Implements a vertical slider.", slider));
    tokens.add (new Primitive ("nentry", "Implements a numerical entry box.", slider));
    tokens.add (new Primitive ("button", "Implements a button (1 while pressed, else 0).", label));
    tokens.add (new Primitive ("checkbox", "Implements a checkbox (1 while ticked, else 0).", label));
    tokens.add (new Primitive ("hgroup", "Implements a horizontal group of interface elements." + groupText, group));
    tokens.add (new Primitive ("vgroup", "Implements a vertical group of interface elements." + groupText, group));
    tokens.add (new Primitive ("tgroup", "Implements a tab group that shows its elements in tabs." + groupText, group));
    tokens.add (new Primitive ("vbargraph", "Implements a vertical bar graph showing a signal.", bargraph));
    tokens.add (new Primitive ("hbargraph", "Implements a horizontal bar graph showing a signal.", bargraph));

    using Iteration = UISnippet<0>;
    const juce::StringArray iteration { "iterator", "numIterations", "expression" };

    tokens.add (new Iteration ("par", "Duplicates the expression numIterations times in parallel: "
                                      "`e(0), e(1), ..., e(n-1)`", iteration));
    tokens.add (new Iteration ("seq", "Duplicates the expression numIterations times in sequence: "
                                      "`e(0) : e(1) : ... : e(n-1)`", iteration));
    tokens.add (new Iteration ("sum", "Adds up numIterations copies of the expression: "
                                      "`e(0) + e(1) + ... + e(n-1)`", iteration));
    tokens.add (new Iteration ("prod", "Multiplies numIterations copies of the expression: "
                                       "`e(0) * e(1) * ... * e(n-1)`", iteration));
}

} // namespace mcl
