#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/engine/ScriptTextFile.h"

namespace quor
{

namespace declaration_prepass
{
    // The include texts already pre-passed in this run on this thread. The main parse reads
    // a file once however often it is included; the pre-pass does the same, so a file that
    // includes itself cannot recurse and a repeated include cannot declare its constants twice.
    static thread_local juce::StringArray* filesInPrepass = nullptr;

    // An included file gets the checks of a script file; a failure is the include's error.
    static juce::String loadScriptFile (const juce::File& f, const ScriptRoot::CodeLocation& where)
    {
        juce::String text;
        const auto r = ScriptTextFile::read (f, text);

        if (r.failed())
            where.throwError ("include: " + r.getErrorMessage());

        return text;
    }

    // The first group of the pattern namespace\s+(\w+) in the text, or empty.
    static juce::String findNamespaceName (const juce::String& text)
    {
        for (int start = text.indexOf ("namespace"); start >= 0; start = text.indexOf (start + 1, "namespace"))
        {
            auto afterKeyword = start + 9;
            auto nameStart = afterKeyword;

            while (juce::CharacterFunctions::isWhitespace (text[nameStart]))
                ++nameStart;

            auto nameEnd = nameStart;

            while (text[nameEnd] == '_' || juce::CharacterFunctions::isLetterOrDigit (text[nameEnd]))
                ++nameEnd;

            if (nameStart > afterKeyword && nameEnd > nameStart)
                return text.substring (nameStart, nameEnd);
        }

        return {};
    }

    // What an include argument names: quotes removed, the device wildcard resolved.
    static juce::String toReferenceName (const juce::String& includeArgument)
    {
        return includeArgument.removeCharacters ("\"'").replace ("{DEVICE}", "Desktop");
    }

    // A script's name in an include cycle's message: a file's name, an embedded script's name.
    static juce::String cycleNameOf (const juce::String& includedScript)
    {
        return juce::File::isAbsolutePath (includedScript) ? juce::File (includedScript).getFileName() : includedScript;
    }

    static juce::Identifier toIdentifier (const juce::String& text)
    {
        return text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
    }
} // namespace declaration_prepass

void ScriptRoot::ScriptParser::preparseDeclarations (const juce::String& code, const juce::String& externalFileName)
{
    using T = ScriptTokens;
    using namespace declaration_prepass;

    if (code.isEmpty())
        return;

    juce::StringArray localList;
    const bool isOutermost = filesInPrepass == nullptr;

    if (isOutermost)
    {
        filesInPrepass = &localList;

        // The outermost script is read already: an include of it is no text to pre-pass again.
        if (includedScript.isNotEmpty())
            localList.add (includedScript);
    }

    struct ListReset
    {
        ~ListReset() { if (outermost) filesInPrepass = nullptr; }
        bool outermost;
    } listReset { isOutermost };

    ScriptTokenReader r (code, externalFileName);
    JavascriptNamespace* ns = specialData;
    int depth = 0;

    while (r.currentType != T::eof)
    {
        if (r.currentType == T::namespace_)
        {
            ns = preparseNamespace (r, ns, externalFileName);
            continue;
        }

        if (r.currentType == T::extern_)
        {
            while (r.currentType != T::eof && ! (r.currentType == T::closeBrace && depth == 1))
            {
                if (r.currentType == T::openBrace)
                    ++depth;
                else if (r.currentType == T::closeBrace)
                    --depth;

                r.skip();
            }

            continue;
        }

        if (r.currentType == T::include)
        {
            preparseInclude (r);
            continue;
        }

        if (r.matchIf (T::openBrace))
        {
            ++depth;
            continue;
        }

        if (r.matchIf (T::closeBrace))
        {
            if (--depth == 0)
                ns = specialData;

            continue;
        }

        if (r.matchIf (T::inline_))
        {
            parseInlineFunction (ns, r);
            continue;
        }

        if (r.matchIf (T::reg))
        {
            parseRegisterVar (ns, r);
            continue;
        }

        if (r.currentType == T::const_)
        {
            preparseConstDeclaration (r, ns, depth, externalFileName);
            continue;
        }

        r.skip();
    }

    if (ns != specialData)
        r.location.throwError ("Parsing error (open namespace)");
}

ScriptRoot::JavascriptNamespace* ScriptRoot::ScriptParser::preparseNamespace (ScriptTokenReader& r, JavascriptNamespace* ns, const juce::String& fileName)
{
    using T = ScriptTokens;
    using namespace declaration_prepass;

    if (ns != specialData)
        r.location.throwError ("Nesting of namespaces is not allowed");

    r.match (T::namespace_);
    auto name = r.currentValue.toString();

    if (specialData->findNamespace (toIdentifier (name)) != nullptr)
        r.location.throwError ("Duplicate namespace " + name);

    auto* newNamespace = new JavascriptNamespace (toIdentifier (name));
    newNamespace->namespaceLocation = { fileName, r.getByteOffset() };
    specialData->namespaces.add (newNamespace);
    return newNamespace;
}

void ScriptRoot::ScriptParser::preparseInclude (ScriptTokenReader& r)
{
    using T = ScriptTokens;
    using namespace declaration_prepass;

    r.skip();
    r.match (T::openParen);

    // Each included text is pre-passed one level deeper on the native stack: a long
    // chain of includes meets the thread's stack budget here as in the main parse.
    if (ScriptStackBudget::isExhausted())
        r.location.throwError (ScriptStackBudget::nestingTooDeepText);

    // A script read already is not read again (nor looked up: the outermost script may be
    // known by a name that no lookup finds); the main parse refuses an include that closes
    // a cycle.
    const auto script = includedScriptOf (toReferenceName (r.currentValue.toString()));

    if (filesInPrepass->contains (script))
        return;

    juce::String referenceName;
    auto text = getIncludeFileContent (r.currentValue.toString(), referenceName, false, r.location);
    filesInPrepass->add (script);
    preparseDeclarations (text, referenceName);
}

void ScriptRoot::ScriptParser::preparseConstDeclaration (ScriptTokenReader& r, JavascriptNamespace* ns, int depth, const juce::String& fileName)
{
    using T = ScriptTokens;
    using namespace declaration_prepass;

    r.match (T::const_);
    r.matchIf (T::var);
    auto name = r.currentValue.toString();

    if (ns == specialData && depth != 0)
        r.location.throwError ("const var declaration must be on global level");

    if (r.currentType != T::identifier || name.isEmpty())
        r.location.throwError ("Expected identifier for const var declaration");

    auto id = toIdentifier (name);

    if (ns->constObjects.contains (id))
        r.location.throwError ("Duplicate const var declaration.");

    ns->constObjects.set (id, "undeclared");
    ns->constLocations.add ({ fileName, r.getByteOffset() });
}

void ScriptRoot::ScriptParser::parseInlineFunction (JavascriptNamespace* ns, ScriptTokenReader& reader)
{
    using T = ScriptTokens;
    JavascriptNamespace::Location where { reader.location.externalFile, reader.getByteOffset() };

    reader.match (T::function);
    reader.skipTypeAnnotation();
    auto name = reader.currentValue.toString();
    reader.match (T::identifier);
    reader.match (T::openParen);

    juce::Array<juce::Identifier> parameterNames;

    while (reader.currentType != T::closeParen)
    {
        auto parameterName = reader.currentValue.toString();
        reader.match (T::identifier);

        if (reader.matchIf (T::colon))
            reader.parseIdentifier();

        parameterNames.add (declaration_prepass::toIdentifier (parameterName));

        if (reader.currentType != T::closeParen)
            reader.match (T::comma);
    }

    reader.match (T::closeParen);

    auto* f = new InlineFunction::Object (declaration_prepass::toIdentifier (name), parameterNames);
    f->locationFile = where.fileName;
    f->locationOffset = where.charNumber;
    ns->inlineFunctions.add (f);
    reader.matchIf (T::semicolon);
}

void ScriptRoot::ScriptParser::parseRegisterVar (JavascriptNamespace* ns, ScriptTokenReader& reader)
{
    reader.skipTypeAnnotation();
    auto name = reader.currentValue.toString();
    auto id = declaration_prepass::toIdentifier (name);

    ns->varRegister.addRegister (id, juce::var::undefined());
    ns->registerLocations.add ({ reader.location.externalFile, reader.getByteOffset() });
    if (id.isValid())
        ns->comments.set (id, reader.lastComment);

    reader.lastComment = {};

    // A repeated name or a 33rd register leaves the slot count behind the declarations.
    if (ns->varRegister.getNumUsedRegisters() != ns->registerLocations.size())
        reader.location.throwError (ns->id.toString() + "." + name + ": error at definition");
}

juce::String ScriptRoot::ScriptParser::getIncludeFileContent (const juce::String& includeArgument, juce::String& refFileName, bool allowRepeats,
                                                             const CodeLocation& where)
{
    refFileName = declaration_prepass::toReferenceName (includeArgument);

    if (juce::File::isAbsolutePath (refFileName))
    {
        juce::File f (refFileName);

        if (! allowRepeats)
            for (auto* entry : specialData->includedFiles)
                if (entry->file == f)
                    return {};

        return declaration_prepass::loadScriptFile (f, where);
    }

    if (! allowRepeats)
        for (auto* entry : specialData->includedFiles)
            if (entry->scriptName == refFileName)
                return {};

    // Embedded scripts come from the main controller of the owning script processor; an
    // engine without one has none, so the include reads as empty. A name the owner does
    // not know is an error, as a missing file is.
    juce::String text;

    if (specialData->owner == nullptr)
        return {};

    if (const auto found = specialData->owner->getEmbeddedScript (refFileName, text); found.failed())
        where.throwError ("include: " + refFileName + ": " + found.getErrorMessage());

    if (text.getNumBytesAsUTF8() > ScriptTextFile::maxBytes)
        where.throwError ("include: " + refFileName + ": larger than 16 MB");

    return text;
}

juce::String ScriptRoot::ScriptParser::includedScriptOf (const juce::String& referenceName)
{
    return juce::File::isAbsolutePath (referenceName) ? juce::File (referenceName).getFullPathName() : referenceName;
}

void ScriptRoot::ScriptParser::setRootScript (const juce::String& name)
{
    // Keyed as an include of that name is ("{DEVICE}" and the like resolved), so the include
    // that names it back finds it.
    includedScript = name.isEmpty() ? juce::String() : includedScriptOf (declaration_prepass::toReferenceName (name));
}

void ScriptRoot::ScriptParser::refuseIncludeCycle (const juce::String& includeArgument, const CodeLocation& where) const
{
    using namespace declaration_prepass;
    const auto script = includedScriptOf (toReferenceName (includeArgument));
    juce::StringArray cycle { cycleNameOf (script) };

    // Up to the outermost text, which takes part when it has a name.
    for (auto* p = this; p != nullptr && p->includedScript.isNotEmpty(); p = p->includingParser)
    {
        cycle.insert (0, cycleNameOf (p->includedScript));

        if (p->includedScript == script)
            where.throwError ("include: " + cycle[0] + ": include cycle " + cycle.joinIntoString (" -> "));
    }
}

juce::String ScriptRoot::ScriptParser::removeUnusedNamespaces (const juce::String& code, int& numRemoved)
{
    using T = ScriptTokens;
    juce::StringArray blocks;

    {
        ScriptTokenReader r (code, {});

        while (r.currentType != T::eof)
        {
            if (r.currentType != T::namespace_)
            {
                r.skip();
                continue;
            }

            auto start = r.location.location;
            r.skip();
            r.match (T::identifier);
            r.match (T::openBrace);

            for (int depth = 1; depth > 0 && r.currentType != T::eof; r.skip())
            {
                if (r.currentType == T::openBrace)
                    ++depth;
                else if (r.currentType == T::closeBrace)
                    --depth;
            }

            r.matchIf (T::semicolon);
            blocks.add (juce::String (start, r.location.location));
        }
    }

    auto result = code;

    for (int i = blocks.size(); --i >= 0;)
    {
        const auto& block = blocks[i];
        auto name = declaration_prepass::findNamespaceName (block);

        auto position = result.indexOf (block);

        if (position < 0)
            continue;

        ScriptTokenReader r (result.substring (position + block.length()), {});
        bool isUsed = false;

        for (; r.currentType != T::eof && ! isUsed; r.skip())
            isUsed = r.currentType == T::identifier && r.currentValue.toString() == name;

        if (! isUsed)
        {
            result = result.replace (block, {});
            ++numRemoved;
        }
    }

    return result;
}

} // namespace quor
