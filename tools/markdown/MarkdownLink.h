#pragma once

#include "tools/threading/ThreadScopedValue.h"

#include <juce_core/juce_core.h>

namespace quor
{

class MarkdownFrontMatter;

/** Every reference of the documentation: a page, a folder, an anchor on the current page,
    a web address, an icon, a bitmap or an SVG drawing. Built from a root folder and the link
    text as written in markdown; the constructor classifies the text once into a Kind,
    splits off anchor and extra text (after the first ':', an image width such as 64px or
    50%) and, when the root is an existing folder, finds the file below it.

    A plain copyable value; any thread may use it, but the file lookups touch the disk.
    The Kind numbers are stored in cache files and database trees ("LinkType"): never renumber.

    Files are only ever looked up below the root: a link text that climbs out of it ("../")
    or names an absolute path resolves to no file.
*/
class MarkdownLink
{
public:
    enum Kind
    {
        Invalid = 0,     ///< empty text
        Rootless,        ///< only set through makeWithKind or setKind
        FileOrFolder,    ///< a site URL that names nothing below the root (or there is no root)
        File,            ///< an existing markdown file below the root
        Folder,          ///< a folder below the root
        Anchor,          ///< "#..." on the current page
        Web,             ///< "http..."
        Icon,            ///< "/images/icon_..."
        Image,           ///< a .jpg/.png/.gif (either case) URL
        Svg,             ///< ".svg" anywhere in the text
        numKinds
    };

    /** The largest page file read as text; a larger one reads as a page that says so. */
    static constexpr juce::int64 maxPageBytes = 4 * 1024 * 1024;

    /** The text of a page file larger than maxPageBytes. */
    static juce::String pageTooLargeText (const juce::File& page);

    /** The text of a page file that is there but is no regular file (a folder, a FIFO, a link
        that leads round in a loop or to nothing): its name and the shared open's reason. */
    static juce::String pageRefusedText (const juce::File& page, const juce::String& reason);

    /** Text forms of toString. */
    enum Form
    {
        UrlWithExtra = 0,  ///< url + anchor (+ ":" + extra text)
        UrlWithAnchor,     ///< url + anchor
        LastPathPart,      ///< url after its last "/"
        UrlOnly,           ///< url
        WebSubPath,        ///< the path after the host, without query
        HashAnchor,        ///< "#name"
        AnchorName,        ///< "name"
        HtmlPath,          ///< relative path of the exported HTML page (or the web address)
        MarkdownLinkText,  ///< "[title](url#anchor)"
        MarkdownImageText, ///< "![title](url#anchor)"
        IconName,          ///< url after "/images/icon_"
        FileText,          ///< the markdown file's text, CR LF turned into LF (a regular file of at most maxPageBytes; a larger one gives pageTooLargeText, one refused otherwise pageRefusedText, a missing one "")
        BodyText,          ///< FileText after its front matter
        FrontMatterText,   ///< FileText's front matter through its closing "---\n"
        numForms
    };

    /** Files that toFile can produce. */
    enum Target
    {
        HtmlTarget = 0,
        MarkdownSource,
        PlainPath,
        ImageSource
    };

    MarkdownLink() = default;

    /** Classifies the text against the root (which may be the empty file). */
    MarkdownLink (const juce::File& root, const juce::String& text);

    /** The link of a page or folder that a walk of the root has just found (entry lies below the
        root, relativeText is its path from it). Gives what the constructor gives for that text,
        without its file lookups whenever the text leads straight back to the entry; any other
        text is classified by the constructor. */
    static MarkdownLink forEntryBelow (const juce::File& root, const juce::String& relativeText,
                                       const juce::File& entry, bool entryIsFolder);

    /** A rootless link made from the text; its kind is replaced by forcedKind unless that is numKinds. */
    static MarkdownLink makeWithKind (const juce::String& text, int forcedKind);

    /** A text form of the link. A rootToUse that is not an existing folder means the link's own root. */
    juce::String toString (Form form, const juce::File& rootToUse = {}) const;

    /** A file the link stands for; the empty file when it would lie outside the root. */
    juce::File toFile (Target target, const juce::File& rootToUse = {}) const;

    juce::File getMarkdownFile (const juce::File& rootToUse = {}) const { return toFile (MarkdownSource, rootToUse); }
    juce::File getDirectory (const juce::File& rootToUse = {}) const    { return toFile (PlainPath, rootToUse); }
    juce::File getImageFile (const juce::File& rootToUse = {}) const    { return toFile (ImageSource, rootToUse); }

    /** False for Web and Icon links; else whether the MarkdownSource file exists as a file. */
    bool fileExists (const juce::File& rootToUse = {}) const;

    /** True when the parent is a Folder or FileOrFolder link whose URL starts this one's. */
    bool isChildOf (const MarkdownLink& parent) const;

    bool hasSameUrl (const MarkdownLink& other) const;

    /** URL, anchor and extra text all count. */
    bool operator== (const MarkdownLink& other) const;
    bool operator!= (const MarkdownLink& other) const { return ! (*this == other); }

    int getKind() const noexcept                    { return kind; }
    void setKind (int newKind) noexcept             { kind = newKind; }
    juce::String getExtraText() const               { return extraText; }
    juce::String getAttachedText() const            { return attachedText; }
    juce::String getSourceText() const              { return sourceText; }
    juce::File getRoot() const                      { return root; }
    juce::File getFile() const                      { return file; }

    /** The first "keywords" value of the page's front matter, else the readable last path part. */
    juce::String getTitleText() const;

    /** makeReadable of the last path part. */
    juce::String getReadableName() const;

    /** The front matter of the link's markdown file (empty when there is none). */
    MarkdownFrontMatter readFrontMatter() const;

    MarkdownLink withRoot (const juce::File& newRoot, bool reclassify) const;
    MarkdownLink withAnchor (const juce::String& newAnchor) const;
    MarkdownLink withExtraText (const juce::String& newExtraText) const;
    MarkdownLink withAttachedText (const juce::String& newAttachedText) const;
    MarkdownLink childLink (const juce::String& childName) const;

    // Text helpers shared by the documentation classes.
    static juce::String getSanitizedName (const juce::String& text);
    static juce::String makeUrl (const juce::String& text);
    static juce::String makeUrlWithSlash (const juce::String& text);

    /** mode 1: a folder itself; mode 2: a folder's "Readme.md". A missing file gets ".md".
        Returns the empty file when the path would leave the root. */
    static juce::File findFileBelow (const juce::File& root, const juce::String& url, int mode);

    /** "50%" gives -0.5 (a fraction of the available width), "64px" 64, else the number. */
    static double sizeFromExtraText (const juce::String& text);
    static bool isImageName (const juce::String& text);
    static juce::String makeReadable (const juce::String& text);
    static juce::String textBeforeColon (const juce::String& text);
    static juce::String textAfterColon (const juce::String& text);
    static juce::String textBeforeHash (const juce::String& text);
    static juce::String hashAndAfter (const juce::String& text);
    static juce::String frontMatterOf (const juce::String& text);
    static juce::String bodyOf (const juce::String& text);

    /** The name of a kind, for dumps and messages ("Invalid" ... "Svg"). */
    static juce::String getKindName (int kind);

    /** While one lives on a thread, the lookups without regard to case or by URL form that
        links make on that thread (a URL whose exact spelling names nothing) list each folder
        once and answer every later lookup in it from that listing: a page of thousands of
        links to missing pages costs one listing of the folder, not one per link. The parser
        opens one for each parse and the database for each build; one opened while another is
        active on the thread leaves the outer one in charge. A listing shows the folder as it
        was when first listed.

        Thread contract: used only by the thread that made it (the active listings are per thread);
        it must end on that thread, in the reverse order of opening. */
    class ScopedFolderListings
    {
    public:
        ScopedFolderListings();
        ~ScopedFolderListings();

        /** How many folders the active listings of this thread have read (0 with none active). */
        static int getNumFoldersListed();

        /** The entry of folder whose name equals name without regard to case (the first one the
            folder lists), or the empty file; from the thread's listings when some are active. */
        static juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name);

        /** The entry of folder whose name has urlForm as its URL form (urlFormsOfName), or the
            empty file; of several, one not named like a page (".md") first, then the smallest
            name. From the thread's listings when some are active, else one walk of the folder. */
        static juce::File findChildByUrlForm (const juce::File& folder, const juce::String& urlForm,
                                              bool folderIsRoot);

        /** The URL form a link gets for an entry of that name, as one name of its path ("Page
            One.md" gives "page-one"). An entry of the root has a second one for a link made
            from its relative path, whose leading digits and blanks are dropped ("01 Intro.md"
            gives "intro" there, as well as "01-intro"). */
        static juce::StringArray urlFormsOfName (const juce::String& name, bool folderIsRoot);

    private:
        struct Listings;

        // The one owner of every thread's listings: a scope of it on a thread names the
        // listings that thread's lookups use.
        struct EveryThread {};
        static constexpr EveryThread everyThread {};
        using Scope = ThreadScopedValue<EveryThread, Listings*>;

        /** The listings in charge on the calling thread, or nullptr. */
        static Listings* active() noexcept;

        std::unique_ptr<Listings> own;
        const Scope scope;

        JUCE_DECLARE_NON_COPYABLE (ScopedFolderListings)
    };

private:
    juce::File rootOrOwn (const juce::File& rootToUse) const;

    /** For a page that is not found: pageRefusedText when a link that leads round in a loop
        or to nothing stands at the page's own name below the root, else "". */
    juce::String linkLeadingNowhereText (const juce::File& rootToUse) const;

    juce::File root;
    int kind = Invalid;
    juce::String sourceText;
    juce::String url;
    juce::String anchor;
    juce::String extraText;
    juce::String attachedText;
    juce::File file;
};

} // namespace quor
