#include "MarkdownLink.h"
#include "tools/text/ParserTextCheck.h"

#include "MarkdownFrontMatter.h"
#include "MarkdownParser.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/text/DocumentationUrl.h"
#include "tools/text/TextReplacements.h"
#include "tools/text/Utf8.h"

#include <map>

namespace quor
{
namespace
{
const char* const imageExtensions[] = { ".jpg", ".JPG", ".gif", ".GIF", ".png", ".PNG" };

juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    return MarkdownLink::ScopedFolderListings::findChildIgnoringCase (folder, name);
}

// The child of root at a relative path by its name alone, or the empty file when the path is
// absolute or climbs out of the root.
juce::File childBelowByName (const juce::File& root, const juce::String& relativePath)
{
    if (root.getFullPathName().isEmpty() || juce::File::isAbsolutePath (relativePath)
        || relativePath.startsWithChar ('~'))
        return {};

    auto child = root.getChildFile (relativePath);

    if (child != root && ! child.isAChildOf (root))
        return {};

    return child;
}

// childBelowByName that also follows the symbolic links on the way: link texts come from
// documents and must not reach other files, neither by their names nor through a link inside
// the root that leads out of it.
juce::File childBelow (const juce::File& root, const juce::String& relativePath)
{
    auto child = childBelowByName (root, relativePath);

    if (child == juce::File() || child == root)
        return child;

    return ResolvedPath::isBelow (child, root) ? child : juce::File();
}

// The folder named name + ".md" (in any case), or the empty file: a URL drops ".md" from every
// name in its path, so the pages below a folder named like a page ("guide.md") have URLs
// through "guide".
juce::File folderNamedLikeAPage (const juce::File& folder, const juce::String& name)
{
    auto f = folder.getChildFile (name + ".md");

    if (! f.exists())
        f = findChildIgnoringCase (folder, name + ".md");

    return f.isDirectory() ? f : juce::File();
}

// childBelow for a path that does not exist as written: link texts are lower-case URL forms
// while the files keep their own case, so on a case-sensitive file system each part is looked
// for without regard to case, and a folder on the way may be named with the ".md" its URL
// dropped. With byUrlForm, a part that is still missing is the entry whose URL form it is (a
// name with a blank, a bracket or a mark the URL changed). The empty file when a part is
// missing or the result leaves root.
juce::File childBelowIgnoringCase (const juce::File& root, const juce::String& relativePath, bool byUrlForm)
{
    if (childBelow (root, relativePath) == juce::File())
        return {};

    auto parts = juce::StringArray::fromTokens (relativePath, "/", "");
    parts.removeString (".");
    parts.removeEmptyStrings();
    auto found = root;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];
        auto next = found.getChildFile (part);

        if (! next.exists())
            next = findChildIgnoringCase (found, part);

        if (next == juce::File() && i < parts.size() - 1)
            next = folderNamedLikeAPage (found, part);

        if (next == juce::File() && byUrlForm)
            next = MarkdownLink::ScopedFolderListings::findChildByUrlForm (found, part, i == 0);

        if (next == juce::File())
            return {};

        found = next;
    }

    return (found == root || ResolvedPath::isBelow (found, root)) ? found : juce::File();
}

// f when it leads to a place below root (or is root), else the empty file: for names made from
// a checked path (an added ".md", a folder's readme), which may themselves be links.
juce::File keptBelow (const juce::File& root, const juce::File& f)
{
    return (f == juce::File() || f == root || ResolvedPath::isBelow (f, root)) ? f : juce::File();
}

juce::String withoutLeadingSlash (const juce::String& s)
{
    return s.startsWithChar ('/') ? s.substring (1) : s;
}
} // namespace

struct MarkdownLink::ScopedFolderListings::Listings
{
    struct Folder
    {
        std::vector<juce::File> entries;
        // Lower-case entry name -> the first entry of that name.
        std::map<juce::String, juce::File> byLowerCaseName;
        // URL form -> its entry, made on the first lookup by URL form (root or not).
        std::map<juce::String, juce::File> byUrlForm[2];
        bool urlFormsMade[2] = { false, false };
    };

    // Folder path -> its listing.
    std::map<juce::String, Folder> byFolder;

    Folder& list (const juce::File& folder)
    {
        auto [place, isNew] = byFolder.try_emplace (folder.getFullPathName());

        if (isNew)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                place->second.entries.push_back (entry.getFile());
                place->second.byLowerCaseName.emplace (entry.getFile().getFileName().toLowerCase(), entry.getFile());
            }
        }

        return place->second;
    }
};

namespace
{
// Of two entries with the same URL form the one a link takes: a name without ".md" first, as
// the bare name is looked for before the page, then the smaller name, whatever the order the
// folder lists them in.
bool isTakenBefore (const juce::File& a, const juce::File& b)
{
    const bool aIsPage = a.getFileName().endsWithIgnoreCase (".md");
    const bool bIsPage = b.getFileName().endsWithIgnoreCase (".md");

    if (aIsPage != bIsPage)
        return ! aIsPage;

    return a.getFileName() < b.getFileName();
}

void addByUrlForm (std::map<juce::String, juce::File>& forms, const juce::File& entry, bool folderIsRoot)
{
    for (const auto& form : MarkdownLink::ScopedFolderListings::urlFormsOfName (entry.getFileName(), folderIsRoot))
    {
        auto [place, isNew] = forms.try_emplace (form, entry);

        if (! isNew && isTakenBefore (entry, place->second))
            place->second = entry;
    }
}
} // namespace

MarkdownLink::ScopedFolderListings::Listings* MarkdownLink::ScopedFolderListings::active() noexcept
{
    auto* innermost = Scope::find (everyThread);
    return innermost != nullptr ? innermost->value : nullptr;
}

// One opened while another is active on the thread keeps the outer one's listings in charge.
MarkdownLink::ScopedFolderListings::ScopedFolderListings()
    : own (active() == nullptr ? std::make_unique<Listings>() : nullptr),
      scope (everyThread, own != nullptr ? own.get() : active())
{
}

MarkdownLink::ScopedFolderListings::~ScopedFolderListings() = default;

int MarkdownLink::ScopedFolderListings::getNumFoldersListed()
{
    auto* listings = active();
    return listings != nullptr ? (int) listings->byFolder.size() : 0;
}

juce::File MarkdownLink::ScopedFolderListings::findChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    if (! folder.isDirectory() || name == "..")
        return {};

    auto* listings = active();

    if (listings == nullptr)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().equalsIgnoreCase (name))
                return entry.getFile();

        return {};
    }

    const auto& byName = listings->list (folder).byLowerCaseName;
    const auto found = byName.find (name.toLowerCase());
    return found != byName.end() ? found->second : juce::File();
}

juce::StringArray MarkdownLink::ScopedFolderListings::urlFormsOfName (const juce::String& name, bool folderIsRoot)
{
    // makeUrl's steps but the drop of leading digits and blanks, which only the start of a
    // text without a leading "/" gets.
    juce::StringArray forms (normaliseDocumentationUrl (name.replaceCharacter ('\\', '/').removeCharacters ("()[]")));

    if (folderIsRoot)
        forms.addIfNotAlreadyThere (makeUrl (name));

    forms.removeEmptyStrings();
    return forms;
}

juce::File MarkdownLink::ScopedFolderListings::findChildByUrlForm (const juce::File& folder, const juce::String& urlForm,
                                                                   bool folderIsRoot)
{
    if (urlForm.isEmpty() || urlForm == "." || urlForm == ".." || ! folder.isDirectory())
        return {};

    auto* listings = active();

    if (listings == nullptr)
    {
        std::map<juce::String, juce::File> forms;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            addByUrlForm (forms, entry.getFile(), folderIsRoot);

        const auto found = forms.find (urlForm);
        return found != forms.end() ? found->second : juce::File();
    }

    auto& listed = listings->list (folder);
    auto& forms = listed.byUrlForm[folderIsRoot ? 1 : 0];

    if (! listed.urlFormsMade[folderIsRoot ? 1 : 0])
    {
        for (const auto& entry : listed.entries)
            addByUrlForm (forms, entry, folderIsRoot);

        listed.urlFormsMade[folderIsRoot ? 1 : 0] = true;
    }

    const auto found = forms.find (urlForm);
    return found != forms.end() ? found->second : juce::File();
}

MarkdownLink::MarkdownLink (const juce::File& rootFolder, const juce::String& text)
    : root (rootFolder), sourceText (text)
{
    if (text.isEmpty())
    {
        kind = Invalid;
        return;
    }

    if (text.startsWithChar ('#'))
    {
        kind = Anchor;
        anchor = text;
        return;
    }

    if (text.startsWith ("http"))
    {
        const auto scheme = text.containsChar (':') ? text.upToFirstOccurrenceOf (":", true, false) : text;
        const auto rest = text.substring (scheme.length());
        url = scheme + rest.upToFirstOccurrenceOf (":", false, false);
        extraText = rest.fromFirstOccurrenceOf (":", false, false);
        kind = Web;
        return;
    }

    if (text.startsWith ("/images/icon_"))
    {
        url = makeUrlWithSlash (textBeforeColon (text));
        extraText = textAfterColon (text);
        kind = Icon;
        return;
    }

    extraText = textAfterColon (text);
    const auto u = makeUrlWithSlash (textBeforeColon (text));
    anchor = hashAndAfter (u);
    url = makeUrlWithSlash (textBeforeHash (u));

    const bool rootExists = root.isDirectory();

    if (text.contains (".svg") || isImageName (url))
    {
        kind = text.contains (".svg") ? Svg : Image;

        if (rootExists)
            file = findFileBelow (root, url, 2);

        return;
    }

    if (! rootExists)
    {
        kind = FileOrFolder;
        return;
    }

    const auto f = findFileBelow (root, url, 1);

    if (f.isDirectory())
    {
        kind = Folder;
        file = f;
    }
    else if (! f.existsAsFile())
    {
        kind = FileOrFolder;
    }
    else
    {
        kind = File;
        file = findFileBelow (root, url, 2);
    }
}

MarkdownLink MarkdownLink::forEntryBelow (const juce::File& rootFolder, const juce::String& relativeText,
                                          const juce::File& entry, bool entryIsFolder)
{
    // Without a root the constructor only splits the text.
    MarkdownLink l ({}, relativeText);

    if (l.kind != FileOrFolder)
        return { rootFolder, relativeText };

    // The walk that found the entry has checked where it leads.
    const auto direct = childBelowByName (rootFolder, withoutLeadingSlash (l.url));

    if (direct == juce::File())
        return { rootFolder, relativeText };

    l.root = rootFolder;
    l.file = entry;

    if (entryIsFolder && direct == entry)
    {
        l.kind = Folder;
        return l;
    }

    if (! entryIsFolder)
    {
        // The URL drops ".md" and the letter case; the constructor would take a file or folder
        // of the bare name first, then the spelling of the URL, then any case.
        const auto withExtension = direct.withFileExtension (".md");
        const bool sameName = direct == entry || withExtension == entry
                               || (withExtension.getFullPathName().equalsIgnoreCase (entry.getFullPathName())
                                   && ! withExtension.exists());

        if (sameName && (direct == entry || ! direct.exists()))
        {
            l.kind = File;
            return l;
        }
    }

    return { rootFolder, relativeText };
}

MarkdownLink MarkdownLink::makeWithKind (const juce::String& text, int forcedKind)
{
    MarkdownLink l ({}, text);

    if (forcedKind != numKinds)
        l.kind = forcedKind;

    return l;
}

juce::File MarkdownLink::rootOrOwn (const juce::File& rootToUse) const
{
    return rootToUse.isDirectory() ? rootToUse : root;
}

juce::String MarkdownLink::toString (Form form, const juce::File& rootToUse) const
{
    const auto r = rootOrOwn (rootToUse);

    switch (form)
    {
        case UrlWithExtra:      return url + anchor + (extraText.isNotEmpty() ? ":" + extraText : juce::String());
        case UrlWithAnchor:     return url + anchor;
        case LastPathPart:      return url.fromLastOccurrenceOf ("/", false, false);
        case UrlOnly:           return url;
        case WebSubPath:        return juce::URL (url).getSubPath();
        case HashAnchor:        return anchor;
        case AnchorName:        return anchor.substring (1);
        case MarkdownLinkText:  return "[" + getTitleText() + "](" + toString (UrlWithAnchor) + ")";
        case MarkdownImageText: return "!" + toString (MarkdownLinkText, rootToUse);
        case IconName:          return url.contains ("/images/icon_") ? url.fromFirstOccurrenceOf ("/images/icon_", false, false) : juce::String();

        case HtmlPath:
        {
            if (kind == Web)
                return url;

            auto s = url;

            if (kind == File)        s << ".html";
            else if (kind == Folder) s << (s.endsWithChar ('/') ? "index.html" : "/index.html"); // the root is "/"
            else if (kind == Icon)   s << ".png";

            if (anchor.isNotEmpty() && anchor != "#")
                s << anchor;

            return s.substring (1);
        }

        case FileText:
        {
            if (kind == Web || kind == Icon)
                return {};

            // Only a regular file of bounded size is read (a FIFO would block, /dev/zero never end).
            // A missing page has no text; one that is there and refused shows why.
            const auto page = toFile (MarkdownSource, r);
            juce::MemoryBlock bytes;

            if (const auto refusal = RegularFile::load (page, maxPageBytes, bytes); refusal != RegularFile::Refusal::none)
                return refusal == RegularFile::Refusal::missing  ? linkLeadingNowhereText (r)
                     : refusal == RegularFile::Refusal::tooLarge ? pageTooLargeText (page)
                                                                 : pageRefusedText (page, RegularFile::describe (refusal, maxPageBytes));

            // Read as the markdown editor reads a page: JUCE's check lets a zero byte and 0xC0
            // 0x80 through, and either would end the text there without a word, so in such a
            // text each byte that is not UTF-8 becomes U+FFFD. A text that is still not UTF-8
            // is handed on unchanged (JUCE's character walk is not safe on it): the parser
            // refuses it with the offset of the first bad byte.
            const auto text = outside_data::toKeptText (bytes.getData(), bytes.getSize());
            return utf8::findInvalidByte (text) < 0 ? quor::text::replaceAll (text, { { "\r\n", "\n" } }) : text;
        }

        case BodyText:        return bodyOf (toString (FileText, r));
        case FrontMatterText: return frontMatterOf (toString (FileText, r));
        case numForms:        break;
    }

    return {};
}

juce::File MarkdownLink::toFile (Target target, const juce::File& rootToUse) const
{
    const bool ownRoot = rootToUse == juce::File() || rootToUse == root;

    // The known source file answers every target but the exported page: that one is written,
    // and must never be the markdown file it is made from.
    if (ownRoot && file.existsAsFile() && target != HtmlTarget)
        return file;

    const auto r = rootOrOwn (rootToUse);

    switch (target)
    {
        case HtmlTarget:
            return childBelow (r, toString (HtmlPath, r).upToFirstOccurrenceOf ("#", false, false));

        case MarkdownSource:
        {
            const auto f2 = findFileBelow (r, url, 2);

            if (f2.existsAsFile())
                return f2;

            const auto f1 = findFileBelow (r, url, 1);

            if (f1.isDirectory())
                return keptBelow (r, f1.getChildFile ("Readme.md"));

            if (! sourceText.containsChar ('.'))
                return f2;

            const auto direct = childBelow (r, withoutLeadingSlash (sourceText));
            return direct.existsAsFile() ? direct : f2;
        }

        case PlainPath:
        {
            // A folder named like a page ("guide.md") is found by its URL ("/guide").
            const auto plain = childBelow (r, url.substring (1));

            if (plain == juce::File() || plain.exists())
                return plain;

            const auto folder = findFileBelow (r, url, 1);
            return folder.isDirectory() ? folder : plain;
        }

        case ImageSource:
            return childBelow (r, withoutLeadingSlash (url) + (kind == Icon ? ".png" : ""));
    }

    return {};
}

juce::String MarkdownLink::pageTooLargeText (const juce::File& page)
{
    return "# Page too large\n\n" + page.getFileName() + " is larger than " + juce::String (maxPageBytes / (1024 * 1024))
           + " MB: it is not shown.\n";
}

juce::String MarkdownLink::pageRefusedText (const juce::File& page, const juce::String& reason)
{
    return "# Page not shown\n\n" + page.getFileName() + " can't be read: " + reason + "\n";
}

juce::String MarkdownLink::linkLeadingNowhereText (const juce::File& rootToUse) const
{
    // The lookup below the root takes a link that leads round in a loop or to nothing for no
    // page (it cannot say where the link leads); the page's own name tells it from a missing
    // page. Its open fails before a byte is read, wherever the link points.
    const auto name = withoutLeadingSlash (url);
    const auto direct = childBelowByName (rootToUse, name.endsWithIgnoreCase (".md") ? name : name + ".md");
    juce::MemoryBlock bytes;

    if (direct == juce::File())
        return {};

    const auto refusal = RegularFile::load (direct, 0, bytes);
    return refusal == RegularFile::Refusal::linkLoop || refusal == RegularFile::Refusal::danglingLink
               ? pageRefusedText (direct, RegularFile::describe (refusal, 0))
               : juce::String();
}

bool MarkdownLink::fileExists (const juce::File& rootToUse) const
{
    if (kind == Web || kind == Icon)
        return false;

    return toFile (MarkdownSource, rootToUse).existsAsFile();
}

bool MarkdownLink::isChildOf (const MarkdownLink& parent) const
{
    if (parent.kind != Folder && parent.kind != FileOrFolder)
        return false;

    return url.startsWith (parent.url);
}

bool MarkdownLink::hasSameUrl (const MarkdownLink& other) const
{
    return url == other.url;
}

bool MarkdownLink::operator== (const MarkdownLink& other) const
{
    return toString (UrlWithExtra) == other.toString (UrlWithExtra);
}

juce::String MarkdownLink::getTitleText() const
{
    if (root.isDirectory())
    {
        auto title = readFrontMatter().getTitleKeyword();

        if (title.isNotEmpty())
            return title;
    }

    return getReadableName();
}

juce::String MarkdownLink::getReadableName() const
{
    return makeReadable (toString (LastPathPart));
}

MarkdownFrontMatter MarkdownLink::readFrontMatter() const
{
    const auto text = toString (FrontMatterText);

    if (text.isEmpty())
        return {};

    MarkdownParser parser (text, {});
    parser.parse();
    return parser.getFrontMatter();
}

MarkdownLink MarkdownLink::withRoot (const juce::File& newRoot, bool reclassify) const
{
    if (reclassify)
    {
        MarkdownLink l (newRoot, toString (UrlWithExtra));
        l.attachedText = attachedText;
        return l;
    }

    auto l = *this;
    l.root = newRoot;
    return l;
}

MarkdownLink MarkdownLink::withAnchor (const juce::String& newAnchor) const
{
    auto l = *this;
    l.anchor = (newAnchor.isNotEmpty() && ! newAnchor.startsWithChar ('#')) ? "#" + newAnchor : newAnchor;
    return l;
}

MarkdownLink MarkdownLink::withExtraText (const juce::String& newExtraText) const
{
    auto l = *this;
    l.extraText = newExtraText.startsWithChar (':') ? newExtraText.substring (1) : newExtraText;
    return l;
}

MarkdownLink MarkdownLink::withAttachedText (const juce::String& newAttachedText) const
{
    auto l = *this;
    l.attachedText = newAttachedText;
    return l;
}

MarkdownLink MarkdownLink::childLink (const juce::String& childName) const
{
    return { root, toString (UrlWithAnchor) + "/" + childName };
}

juce::String MarkdownLink::getSanitizedName (const juce::String& text)
{
    return text.replaceCharacter ('\\', '/')
               .trimCharactersAtStart ("01234567890 ")
               .removeCharacters ("()[]");
}

juce::String MarkdownLink::makeUrl (const juce::String& text)
{
    if (text.startsWith ("http"))
        return text;

    return normaliseDocumentationUrl (getSanitizedName (text));
}

juce::String MarkdownLink::makeUrlWithSlash (const juce::String& text)
{
    auto u = makeUrl (text);
    return u.startsWithChar ('/') ? u : "/" + u;
}

juce::File MarkdownLink::findFileBelow (const juce::File& rootFolder, const juce::String& urlText, int mode)
{
    const auto path = withoutLeadingSlash (urlText);
    auto f = childBelow (rootFolder, path);

    if (f == juce::File())
        return {};

    // The exact spelling first (no folder is listed); then any letter case.
    if (! f.exists() && ! f.withFileExtension (".md").existsAsFile())
    {
        auto anyCase = childBelowIgnoringCase (rootFolder, path, false);

        if (anyCase == juce::File() && ! path.endsWithIgnoreCase (".md"))
            anyCase = childBelowIgnoringCase (rootFolder, path + ".md", false);

        // Last, a name the URL form changed ("Page One.md" for "page-one"): any spelling of
        // the URL itself is taken first.
        if (anyCase == juce::File())
            anyCase = childBelowIgnoringCase (rootFolder, path, true);

        if (anyCase != juce::File())
            f = anyCase;
    }

    if (f.isDirectory())
    {
        if (mode == 1)
            return f;

        const auto readme = f.getChildFile ("Readme.md");
        const auto anyCase = readme.existsAsFile() ? readme : findChildIgnoringCase (f, "readme.md");
        return keptBelow (rootFolder, anyCase != juce::File() ? anyCase : readme);
    }

    if (! f.existsAsFile())
        return keptBelow (rootFolder, f.withFileExtension (".md"));

    return f;
}

double MarkdownLink::sizeFromExtraText (const juce::String& text)
{
    if (text.containsChar ('%'))
        return quor::parser_text::readNumber (text.upToFirstOccurrenceOf ("%", false, false)) / -100.0;

    if (text.contains ("px"))
        return quor::parser_text::readNumber (text.upToFirstOccurrenceOf ("px", false, false));

    return quor::parser_text::readNumber (text);
}

bool MarkdownLink::isImageName (const juce::String& text)
{
    for (auto* e : imageExtensions)
        if (text.endsWith (e))
            return true;

    return false;
}

juce::String MarkdownLink::makeReadable (const juce::String& text)
{
    auto s = text.replaceCharacter ('-', ' ');
    juce::String result;
    bool upperNext = true;

    for (auto c : s)
    {
        result << juce::String::charToString (upperNext ? juce::CharacterFunctions::toUpperCase (c) : c);
        upperNext = c == ' ';
    }

    return result;
}

juce::String MarkdownLink::textBeforeColon (const juce::String& text) { return text.upToFirstOccurrenceOf (":", false, false); }
juce::String MarkdownLink::textAfterColon (const juce::String& text)  { return text.fromFirstOccurrenceOf (":", false, false); }
juce::String MarkdownLink::textBeforeHash (const juce::String& text)  { return text.upToFirstOccurrenceOf ("#", false, false); }
juce::String MarkdownLink::hashAndAfter (const juce::String& text)    { return text.fromFirstOccurrenceOf ("#", true, false); }

juce::String MarkdownLink::frontMatterOf (const juce::String& text)
{
    if (utf8::findInvalidByte (text) >= 0)
        return text;

    if (! text.contains ("---"))
        return {};

    if (! text.contains ("---\n"))
        return text;

    return text.upToLastOccurrenceOf ("---\n", true, false);
}

juce::String MarkdownLink::bodyOf (const juce::String& text)
{
    if (utf8::findInvalidByte (text) >= 0)
        return text;

    if (! text.contains ("---\n"))
        return text;

    return text.fromLastOccurrenceOf ("---\n", false, false);
}

juce::String MarkdownLink::getKindName (int k)
{
    static const char* const names[] = { "Invalid", "Rootless", "FileOrFolder", "File", "Folder",
                                         "Anchor", "Web", "Icon", "Image", "Svg" };
    return juce::isPositiveAndBelow (k, (int) numKinds) ? juce::String (names[k]) : juce::String ("Kind" + juce::String (k));
}

} // namespace quor
