/*
 * Builds the text of script autocomplete entries and decides when an entry matches the typed
 * input, what it inserts and which characters are selected afterwards. The constructors compose
 * the complete code once, and TokenWithDot may later hand out only its tail. The selection methods
 * therefore measure the result of getCodeToInsert instead of tokenText, so that their offsets fit
 * the inserted text. getCallCode writes documented methods as calls with empty function bodies,
 * and selectEmptyBody finds such a body by its tab, blank and line break, so both must keep that
 * pattern.
 */
#include "scripting/processors/ScriptTokens.h"

namespace quor
{

// One or two letters occur inside many texts, so short inputs have to match the start. With the
// text "g.fillRect" the input "re" fails and "rec" matches. An empty input matches every text.
bool ScriptToken::matchesInput (const juce::String& input, const juce::String& text)
{
    const auto lowerText = text.toLowerCase();
    const auto lowerInput = input.toLowerCase();
    return input.length() > 2 ? lowerText.contains (lowerInput) : lowerText.startsWith (lowerInput);
}

bool ScriptToken::matches (const juce::String& input, const juce::String&, int lineNumber) const
{
    return matchesInput (input, tokenText) && (lineRange.isEmpty() || lineRange.contains (lineNumber));
}

// Cuts the text between the first "(" and the last ")" at its commas. In "f(a, bc)" the brackets
// are at 1 and 7, which gives { 2, 3 } and { 5, 7 }; the end of a range is exclusive.
juce::Array<juce::Range<int>> ScriptToken::getSelectionRanges (const juce::String& input) const
{
    juce::Array<juce::Range<int>> ranges;
    const auto code = getCodeToInsert (input);
    const int open = code.indexOfChar ('('), close = code.lastIndexOfChar (')');

    // Covers "f()", where close is open + 1, and a missing ")", where close is -1.
    if (open < 0 || close <= open + 1)
        return ranges;

    int start = open + 1;

    for (int i = start; i <= close; ++i)
    {
        // The closing bracket ends the last parameter as a comma ends the others, so the loop has
        // to include close itself.
        if (i == close || code[i] == ',')
        {
            auto s = start;

            while (s < i && code[s] == ' ')
                ++s;

            if (s < i)
                ranges.add ({ s, i });

            start = i + 1;
        }
    }

    return ranges;
}

juce::String ScriptToken::getCodeToInsert (const juce::String&) const
{
    return tokenText;
}

//==============================================================================
bool TokenWithDot::matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    // The length rule of matchesInput sees the joined text: after "g." the input "fi" becomes
    // "g.fi", four characters, and may match anywhere in the token.
    if (prefix.isNotEmpty())
        return matchesInput (previousToken + input, tokenText);

    return previousToken.isEmpty() && ScriptToken::matches (input, previousToken, lineNumber);
}

juce::String TokenWithDot::getCodeToInsert (const juce::String& input) const
{
    // An input with a "." already holds the owner's name. For "g.fi" the token "g.fillRect(var
    // area)" inserts "fillRect(var area)", while the input "fil" gets the whole text.
    if (prefix.isNotEmpty() && input.containsChar ('.'))
        return tokenText.fromLastOccurrenceOf (".", false, false);

    return tokenText;
}

//==============================================================================
IncludeFileToken::IncludeFileToken (const juce::File& scriptsFolder, const juce::File& file)
    : ScriptToken ("include(\"" + file.getRelativePathFrom (scriptsFolder).replaceCharacter ('\\', '/') + "\");")
{
    description = "`" + file.getFullPathName() + "`";
    colour = juce::Colour (0xffff00ff);
    priority = 100;
}

LookAndFeelToken::LookAndFeelToken (const juce::String& owner, const juce::String& functionName)
    : TokenWithDot (owner + ".registerFunction(\"" + functionName + "\", function(g, obj)\n{\n\t \n});", owner),
      link (MarkdownLink::makeWithKind ("/glossary/custom_lookandfeel#" + MarkdownLink::makeUrl (functionName), MarkdownLink::numKinds))
{
    description = "Override the paint routine for `" + functionName + "`.  \n> Press F1 for additional information.";
    colour = juce::Colour (0xfffff5ee);
    priority = 0;
}

// The inherited scan would cut "function(g, obj)" at its comma, so the blank in the empty body is
// selected first and the scan is the fallback.
juce::Array<juce::Range<int>> LookAndFeelToken::getSelectionRanges (const juce::String& input) const
{
    auto ranges = script_tokens::selectEmptyBody (getCodeToInsert (input));
    return ranges.isEmpty() ? TokenWithDot::getSelectionRanges (input) : ranges;
}

ObjectConstantToken::ObjectConstantToken (const juce::String& owner, const juce::String& constantName, const juce::var& value)
    : TokenWithDot (owner + "." + constantName, owner)
{
    description = "Constant value: `" + value.toString() + "`";
    colour = juce::Colour (0xff88eecc);
    priority = 99;
}

// The expression serves twice, as the part before the "." in the call code and as the prefix that
// makes the token match as a member.
TemplateToken::TemplateToken (const juce::String& expression, const juce::ValueTree& methodEntry)
    : TokenWithDot (script_tokens::getCallCode (methodEntry, expression), expression)
{
    description = methodEntry.getProperty ("description").toString();
    colour = juce::Colour (0xffaaaa66);
    priority = expression == "g" ? 100 : 110;
}

//==============================================================================
namespace script_tokens
{
    namespace
    {
        struct CallbackTemplate
        {
            const char* name;
            const char* parameters;
        };

        // Callback parameters by their name in the argument list ...
        const CallbackTemplate parameterTemplates[] = {
            { "timerCallback", "" },
            { "paintFunction", "g" },
            { "mouseCallbackFunction", "event" },
            { "loadingCallback", "isPreloading" },
            { "loadCallback", "obj" },
            { "saveCallback", "" },
            { "loadingFunction", "" },
            { "displayFunction", "displayValue" },
            { "contentFunction", "changedIndex" },
            { "testFunction", "currentValue, index, arr" },
            { "errorCallback", "state, message" },
            { "playbackCallback", "timestamp, playState" },
            { "updateCallback", "index, value" },
            { "presetPreCallback", "presetData" },
            { "presetPostCallback", "presetFile" },
            { "newProcessFunction", "fftData, startIndex" },
            { "backgroundTaskFunction", "thread" },
            { "newFinishCallback", "isFinished, wasCancelled" },
        };

        // ... and the "var f" of these methods.
        const CallbackTemplate methodTemplates[] = {
            { "setOnBeatChange", "beatIndex, isNewBar" },
            { "setOnSignatureChange", "nom, denom" },
            { "setOnTempoChange", "newTempo" },
            { "setOnTransportChange", "isPlaying" },
        };

        // The body must contain a tab, a blank and a line break in this order, since
        // selectEmptyBody searches for exactly that.
        juce::String functionTemplate (const char* parameters)
        {
            return "function(" + juce::String (parameters) + ")" + "\n{\n\t \n}";
        }

        bool takesCallback (const juce::String& name)
        {
            for (auto* word : { "Callback", "setPaintRoutine", "setErrorFunction", "setOn" })
                if (name.contains (word))
                    return true;

            // These short words are compared whole, because a search inside the name would also
            // accept longer names that merely contain them.
            for (auto* exact : { "find", "filter", "map", "some" })
                if (name == exact)
                    return true;

            return false;
        }

        juce::String linkSafe (const juce::String& name)
        {
            return name.startsWith ("http") ? name : MarkdownLink::makeUrl (name);
        }
    } // namespace

    juce::String getCallCode (const juce::ValueTree& methodEntry, const juce::String& className)
    {
        const auto name = methodEntry.getProperty ("name").toString();
        auto arguments = methodEntry.getProperty ("arguments").toString();
        auto code = className + "." + name;

        // This path adds no closing ";": "fillRect" with "(var area)" on "g" gives "g.fillRect(var
        // area)". Only an argument written "var callback" becomes a function here.
        if (! takesCallback (name))
            return code + arguments.replace ("var callback", "function()\n{\t \n}");

        for (const auto& t : parameterTemplates)
            if (arguments.contains (t.name))
                arguments = arguments.replace ("var " + juce::String (t.name), functionTemplate (t.parameters));

        // "var f" is also the start of longer parameter names, so it is replaced only for the
        // methods in this table. On a class C, "setOnTempoChange" with "(var f)" becomes a call
        // that passes function(newTempo).
        for (const auto& t : methodTemplates)
            if ((code + arguments).contains (t.name))
                arguments = arguments.replace ("var f", functionTemplate (t.parameters));

        return code + arguments + ";";
    }

    MarkdownLink getMethodLink (const juce::String& className, const juce::String& methodName)
    {
        return MarkdownLink::makeWithKind ("scripting/scripting-api/" + linkSafe (className) + "#" + linkSafe (methodName) + "/",
                                           MarkdownLink::numKinds);
    }

    juce::String getFolderWebForm (const MarkdownLink& link)
    {
        return MarkdownLink::makeWithKind (link.toString (MarkdownLink::UrlWithAnchor), MarkdownLink::Folder).toString (MarkdownLink::HtmlPath);
    }

    juce::String withDocReference (const juce::String& description, const MarkdownLink& link)
    {
        return description + "  \n[Doc Reference](" + documentationSite + getFolderWebForm (link) + ")";
    }

    juce::Array<juce::Range<int>> selectEmptyBody (const juce::String& code)
    {
        const int at = code.indexOf ("\t \n");

        if (at < 0)
            return {};

        // In "{\n\t \n}" the tab is at 2, so the range is { 3, 4 }. With several bodies in the
        // code, the first one is selected.
        return { juce::Range<int> (at + 1, at + 2) };
    }
} // namespace script_tokens

} // namespace quor
