/*
 * Builds the contents tree of a documentation folder and answers link lookups, searches and JSON
 * exports from it. build() fills the root item either from the cached value tree or by asking the
 * generators, in the order they were added, for one branch apiece. The directory generator
 * recurses through folders, reads front matter and headlines into Items, and hangs them together
 * with addChild(), which hands down weights and link kinds. An item's own weights must therefore
 * be set before its children are added. The root directory has to be set before build(), and the
 * flat list is a copy that build() and loadRootFromValueTree() throw away.
 */
#include "MarkdownDataBase.h"

#include "MarkdownCacheFiles.h"
#include "MarkdownDatabaseHolder.h"
#include "MarkdownParser.h"
#include "MarkdownTextElements.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/RegularFile.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <memory>
#include <optional>

namespace quor
{

namespace
{

namespace ids = MarkdownCacheIds;

/** Pages bigger than this are not read for the table of contents (a runaway or hostile
    file would otherwise be parsed whole). */
constexpr juce::int64 maxPageBytes = MarkdownLink::maxPageBytes;

/** Stops a tree handed in from outside before the stack does (the cache reader stops there too). */
constexpr int maxTreeDepth = BoundedValueTreeReader::defaultMaxDepth;

/** The link text of a file below the root: its relative path, "/" for the root itself. */
juce::String relativeUrl (const juce::File& root, const juce::File& file)
{
    // The root needs its own case: cutting its path off itself would leave an empty text. Below
    // it, with root /docs, the file /docs/a/b.md is cut to "/a/b.md" and trimmed to "a/b.md".
    if (file == root)
        return "/";

    // A file below the root by its path alone: no lookups (JUCE's relative path asks the disk
    // whether the root is a file).
    if (file.isAChildOf (root))
        return file.getFullPathName().substring (root.getFullPathName().length())
                   .trimCharactersAtStart (juce::File::getSeparatorString())
                   .replaceCharacter ('\\', '/');

    return file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
}

struct FolderEntry
{
    juce::File file;
    bool isFolder = false;
};

/** The sub-folders and ".md" files of a folder, sorted by path: regular files and real
    folders only (a FIFO named like a page would block its reader; a folder link back up the
    tree would be walked forever), page links only where they stay below the root, names that
    are not UTF-8 passed over. */
std::vector<FolderEntry> listFolder (const juce::File& folder, const juce::File& root)
{
    FolderWalk::Options options;
    options.find = FolderWalk::Find::filesAndFolders;
    // One level at a time: addFolder() does the recursion itself, so that it can count the depth
    // and attach the entries to the right item.
    options.recursive = false;
    options.linksStayBelow = root;

    std::vector<FolderEntry> entries;
    const auto walk = FolderWalk::list (folder, options);

    // A page the walk passed over is missing from the contents: the log says which and why.
    for (const auto& line : walk.passedOver())
        juce::Logger::writeToLog ("Documentation: " + line);

    for (const auto& file : walk.files)
    {
        // The folder test comes first, so a folder whose name ends in ".md" is walked and not read
        // as a page.
        const bool isFolder = file.isDirectory();

        if (isFolder || file.hasFileExtension (".md"))
            entries.push_back ({ file, isFolder });
    }

    return entries;
}

juce::String colourToHtml (juce::Colour c)
{
    // The alpha is left out, giving "#RRGGBB"; a colour that is still transparent exports just its
    // RGB part.
    return "#" + c.toDisplayString (false);
}

/** The text of a page file, or nothing when it is no regular file, cannot be read or is too big. */
std::optional<juce::String> readPageText (const juce::File& file)
{
    juce::MemoryBlock data;

    if (RegularFile::load (file, maxPageBytes, data) != RegularFile::Refusal::none)
        return std::nullopt;

    // As MarkdownLink reads a page: a zero byte or 0xC0 0x80 becomes U+FFFD, not the end of the text.
    return MarkdownParser::normaliseLineEndings (outside_data::toKeptText (data.getData(), data.getSize()));
}

/** JUCE writes CR LF between lines; the exported scripts carry LF only. */
juce::String jsonText (const juce::var& v)
{
    // A carriage return inside a string value is escaped by the JSON writer, so this strips line
    // breaks between lines and leaves the values alone.
    return juce::JSON::toString (v, false, 15).removeCharacters ("\r");
}

// Reads the node's own properties first and its children last, because addChild() works out a
// child's weight and link kind from what the parent holds at that moment. The inherited weight is
// not in the tree; it is rebuilt by those addChild() calls.
void loadItem (MarkdownDataBase::Item& item, const juce::ValueTree& v, int depth)
{
    item.keywords = juce::StringArray::fromTokens (v.getProperty (ids::keywords).toString(), ";", "");
    item.description = v.getProperty (ids::description).toString();
    item.url = MarkdownLink ({}, v.getProperty (ids::url).toString());
    // The stored kind replaces the one the constructor settled on. Without a stored kind the link
    // is FileOrFolder, which addChild() then swaps for the parent's kind.
    item.url.setKind ((int) v.getProperty (ids::linkType, (int) MarkdownLink::FileOrFolder));
    item.tocString = v.getProperty (ids::tocString).toString();
    // A missing colour reads as the number 0, which is fully transparent.
    item.colour = juce::Colour ((juce::uint32) v.getProperty (ids::colour).toString().getHexValue32());
    item.icon = v.getProperty (ids::icon).toString();
    item.isAlwaysOpen = (bool) v.getProperty (ids::alwaysOpen, false);
    item.deltaWeight = MarkdownDataBase::Item::clampWeight ((juce::int64) v.getProperty (ids::deltaWeight, 0));
    item.absoluteWeight = MarkdownDataBase::Item::clampWeight ((juce::int64) v.getProperty (ids::absoluteWeight, -1));
    item.index = (int) v.getProperty (ids::index, -1);

    // The root node is depth 0. A node at the limit keeps its own properties, but its children are
    // dropped.
    if (depth >= maxTreeDepth)
        return;

    for (const auto& c : v)
    {
        MarkdownDataBase::Item child;
        loadItem (child, c, depth + 1);
        item.addChild (std::move (child));
    }
}

} // namespace

//==============================================================================
MarkdownDataBase::Item::Item (const Item& other)
    : tocString (other.tocString), url (other.url), keywords (other.keywords), description (other.description),
      colour (other.colour), icon (other.icon), isAlwaysOpen (other.isAlwaysOpen), index (other.index),
      deltaWeight (other.deltaWeight), absoluteWeight (other.absoluteWeight), weight (other.weight),
      parent (other.parent), children (other.children)
{
    // The copied children still carry the address of the item they were copied from. One level is
    // enough here, since each child's own copy constructor has already repointed the children
    // below it.
    reparentChildren();
}

// Being noexcept lets std::vector move items when it grows instead of copying whole subtrees. A
// moved item has a new address, so its children must be pointed at it again.
MarkdownDataBase::Item::Item (Item&& other) noexcept
    : tocString (std::move (other.tocString)), url (std::move (other.url)), keywords (std::move (other.keywords)),
      description (std::move (other.description)), colour (other.colour), icon (std::move (other.icon)),
      isAlwaysOpen (other.isAlwaysOpen), index (other.index), deltaWeight (other.deltaWeight),
      absoluteWeight (other.absoluteWeight), weight (other.weight), parent (other.parent),
      children (std::move (other.children))
{
    reparentChildren();
}

MarkdownDataBase::Item& MarkdownDataBase::Item::operator= (const Item& other)
{
    if (this != &other)
    {
        // Copying first keeps the source intact even when it sits inside this item's own subtree,
        // which the assignment replaces.
        Item copy (other);
        *this = std::move (copy);
    }

    return *this;
}

// The parent pointer is taken over from the source as well, so an item assigned into a tree must
// be given its parent again, as addChild() does.
MarkdownDataBase::Item& MarkdownDataBase::Item::operator= (Item&& other) noexcept
{
    tocString = std::move (other.tocString);
    url = std::move (other.url);
    keywords = std::move (other.keywords);
    description = std::move (other.description);
    colour = other.colour;
    icon = std::move (other.icon);
    isAlwaysOpen = other.isAlwaysOpen;
    index = other.index;
    deltaWeight = other.deltaWeight;
    absoluteWeight = other.absoluteWeight;
    weight = other.weight;
    parent = other.parent;
    children = std::move (other.children);
    reparentChildren();
    return *this;
}

MarkdownDataBase::Item::Item (const juce::File& root, const juce::File& file, const juce::StringArray& kw,
                              const juce::String& desc)
    : url (root, relativeUrl (root, file)), keywords (kw), description (desc)
{
}

// Keeps the rule that a child's parent is the item whose vector holds it. It has to run after
// whatever gives this item a new address or a new set of children.
void MarkdownDataBase::Item::reparentChildren() noexcept
{
    for (auto& c : children)
        c.parent = this;
}

// Children are appended to those the item already has, so load into a fresh Item, as
// loadRootFromValueTree() does.
void MarkdownDataBase::Item::loadFromValueTree (const juce::ValueTree& v)
{
    loadItem (*this, v, 0);
}

// Names and formats must stay in step with loadItem(): keywords joined by ";", the colour as hex
// text. The inherited weight is left out because loading recomputes it.
juce::ValueTree MarkdownDataBase::Item::createValueTree() const
{
    juce::ValueTree v (ids::item);
    v.setProperty (ids::description, description, nullptr);
    v.setProperty (ids::keywords, keywords.joinIntoString (";"), nullptr);
    v.setProperty (ids::url, url.toString (MarkdownLink::UrlWithExtra), nullptr);
    v.setProperty (ids::linkType, url.getKind(), nullptr);
    v.setProperty (ids::tocString, tocString, nullptr);
    v.setProperty (ids::colour, colour.toString(), nullptr);
    v.setProperty (ids::icon, icon, nullptr);
    v.setProperty (ids::alwaysOpen, isAlwaysOpen, nullptr);
    v.setProperty (ids::index, index, nullptr);
    v.setProperty (ids::deltaWeight, deltaWeight, nullptr);
    v.setProperty (ids::absoluteWeight, absoluteWeight, nullptr);

    for (const auto& c : children)
        v.appendChild (c.createValueTree(), nullptr);

    return v;
}

juce::var MarkdownDataBase::Item::createJSONObject() const
{
    // The var takes a reference at once and so owns the object; the raw pointer is good only while
    // result or a copy of it lives.
    auto* obj = new juce::DynamicObject();
    juce::var result (obj);
    obj->setProperty ("URL", url.toString (MarkdownLink::HtmlPath));
    obj->setProperty ("Title", tocString);
    obj->setProperty ("Colour", colourToHtml (colour));

    juce::Array<juce::var> list;

    for (const auto& c : children)
        list.add (c.createJSONObject());

    obj->setProperty ("Children", juce::var (list));
    return result;
}

void MarkdownDataBase::Item::addChild (Item child)
{
    child.parent = this;
    // The whole subtree of the child is weighted anew. Under a parent of weight 100 the child
    // inherits 90 and its children 80; under a parent with absolute weight 30 the child inherits
    // 20.
    child.setInheritedWeight (clampWeight ((juce::int64) getWeight() - 10));

    // The kind goes to the child alone, not further down, unlike the weight.
    if (child.url.getKind() == MarkdownLink::FileOrFolder)
        child.url.setKind (url.getKind());

    // Growing the vector can move the older siblings, so a reference or pointer to a child must
    // not be kept across an addChild().
    children.push_back (std::move (child));
    children.back().parent = this;
}

// The value is stored even when an absolute weight hides it. What goes down is getWeight() - 10:
// for w = 90, an item with delta -5 passes on 75, and one with absolute weight 30 passes on 20.
void MarkdownDataBase::Item::setInheritedWeight (int w)
{
    weight = clampWeight (w);

    for (auto& c : children)
        c.setInheritedWeight (clampWeight ((juce::int64) getWeight() - 10));
}

void MarkdownDataBase::Item::sortChildren()
{
    // Indexes 2, -1, 0 come out as 0, 2, -1. Equal indexes fall back to the title without regard
    // to case, with "Page 2" before "Page 10", and equal titles keep their earlier order. Just
    // this level is sorted, so a page's headlines stay in document order.
    std::stable_sort (children.begin(), children.end(), [] (const Item& a, const Item& b)
    {
        if (a.index != b.index)
        {
            if (a.index == -1) return false;
            if (b.index == -1) return true;
            return a.index < b.index;
        }

        return a.tocString.compareNatural (b.tocString, false) < 0;
    });

    reparentChildren();
}

// f sees an item before that item's children are iterated, so it may change those children, but
// not the child list of an ancestor, which is being walked at that time.
bool MarkdownDataBase::Item::forEach (const std::function<bool (Item&)>& f)
{
    if (f (*this))
        return true;

    for (auto& c : children)
        if (c.forEach (f))
            return true;

    return false;
}

bool MarkdownDataBase::Item::forEach (const std::function<bool (const Item&)>& f) const
{
    if (f (*this))
        return true;

    for (const auto& c : children)
        if (c.forEach (f))
            return true;

    return false;
}

void MarkdownDataBase::Item::flattenInto (juce::Array<Item>& list) const
{
    // Each entry is a copy with its whole subtree, so a deep node is held once for itself and once
    // more inside the entry of each ancestor. An entry's parent pointer still leads into the tree,
    // not into the list.
    list.add (*this);

    for (const auto& c : children)
        c.flattenInto (list);
}

namespace
{
constexpr int maxSearchChars = 64;

bool isIgnoredInSearch (juce::juce_wchar c)
{
    return c == '\\' || c == '/' || c == '[' || c == ']' || c == '(' || c == ')' || c == '`' || c == '*' || c == ' ';
}

/** The first 64 characters of the normalised text, without allocating (the search runs for
    every item on every keystroke). */
struct NormalisedText
{
    explicit NormalisedText (const juce::String& text)
    {
        // The limit counts the characters kept, after the ignored ones are dropped. Text past it
        // cannot be matched.
        for (auto p = text.getCharPointer(); ! p.isEmpty() && length < maxSearchChars;)
        {
            const auto c = p.getAndAdvance();

            if (! isIgnoredInSearch (c))
                chars[length++] = juce::CharacterFunctions::toLowerCase (c);
        }
    }

    bool contains (const NormalisedText& needle) const noexcept
    {
        // A needle longer than the text skips the loop and gives false; an empty needle is found
        // at once.
        for (int start = 0; start + needle.length <= length; ++start)
        {
            int i = 0;

            while (i < needle.length && chars[start + i] == needle.chars[i])
                ++i;

            if (i == needle.length)
                return true;
        }

        return false;
    }

    // Not initialised and not zero-terminated: only the first length entries may be read.
    juce::juce_wchar chars[maxSearchChars];
    int length = 0;
};
} // namespace

juce::String MarkdownDataBase::Item::normaliseSearchText (const juce::String& text)
{
    const NormalisedText n (text);
    // The length has to be passed because chars has no terminating zero.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (n.chars)), (size_t) n.length);
}

bool MarkdownDataBase::Item::matches (const juce::String& searchText) const
{
    // Normalised once and reused for each field. "Get Value()" becomes "getvalue" and is found in
    // the keyword "`getValue`"; a search for "//" becomes empty and so matches everything.
    // Keywords are tested one by one, so a match cannot span two.
    const NormalisedText s (searchText);

    if (s.length == 0)
        return true;

    for (const auto& k : keywords)
        if (NormalisedText (k).contains (s))
            return true;

    return NormalisedText (description).contains (s) || NormalisedText (tocString).contains (s);
}

void MarkdownDataBase::Item::applyColourRecursive (juce::Colour c)
{
    // With red passed in, a transparent folder turns red and hands on red, while a blue sub-folder
    // stays blue and hands on blue.
    if (colour.isTransparent())
        colour = c;

    for (auto& child : children)
        child.applyColourRecursive (colour);
}

//==============================================================================
int MarkdownItemRules::atol (const juce::String& text)
{
    // strtoll saturates where atol's overflow is undefined; the weight is then held in range.
    return MarkdownDataBase::Item::clampWeight ((juce::int64) std::strtoll (text.toRawUTF8(), nullptr, 10));
}

// The signs are tested in the order "!", "+", "-", so "-5!" is an absolute -5 and not a delta. As
// -1 marks an unset absolute weight, "-1!" leaves the inherited weight in use.
void MarkdownItemRules::parseWeight (MarkdownDataBase::Item& item, const juce::String& text)
{
    if (text.containsChar ('!'))
        item.absoluteWeight = atol (text.upToFirstOccurrenceOf ("!", false, false));
    else if (text.containsChar ('+'))
        item.deltaWeight = atol (text.fromFirstOccurrenceOf ("+", false, false));
    else if (text.containsChar ('-'))
        item.deltaWeight = -atol (text.fromFirstOccurrenceOf ("-", false, false));
}

void MarkdownItemRules::applyIndex (MarkdownDataBase::Item& item, const juce::StringArray& values)
{
    // Text without digits gives index 0, which sorts before the positive indexes, whereas -1
    // counts as having no index.
    if (! values.isEmpty() && values[0].isNotEmpty())
        item.index = atol (values[0]);
}

void MarkdownItemRules::applyWeight (MarkdownDataBase::Item& item, const juce::StringArray& values)
{
    if (! values.isEmpty() && values[0].isNotEmpty())
        parseWeight (item, values[0]);
}

//==============================================================================
namespace
{
/** The front matter and headlines of a page: scanned when the page allows it, else parsed. */
void readPageOutline (const juce::String& text, MarkdownFrontMatter& fm,
                      std::vector<MarkdownParser::HeadlineSummary>& headlines)
{
    if (MarkdownParser::scanHeadlines (text, fm, headlines))
        return;

    MarkdownParser p (text);
    p.parse();
    // The full parse replaces whatever the refused scan may have put into the two results.
    fm = p.getFrontMatter();
    headlines.clear();

    for (auto* e : p.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            headlines.push_back ({ h->getLevel(), h->getPlainText(), h->getAnchorURL() });
}
} // namespace

void createItemFromFile (const juce::File& root, MarkdownDataBase::Item& item, const juce::File& file,
                         juce::Colour colour)
{
    // A page that cannot be read goes on as an empty text and yields no headlines.
    const auto text = readPageText (file);
    MarkdownFrontMatter fm;
    std::vector<MarkdownParser::HeadlineSummary> headlines;
    readPageOutline (text.value_or (juce::String()), fm, headlines);

    // Saved before the reset below, which would wipe it along with the old contents and children.
    const auto incomingLink = item.url;
    item = MarkdownDataBase::Item();

    if (incomingLink.getKind() != MarkdownLink::Invalid)
        item.url = incomingLink;
    else if (text.has_value())
        item.url = MarkdownLink::forEntryBelow (root, relativeUrl (root, file), file, false); // just read: no lookups
    else
        item.url = MarkdownLink (root, relativeUrl (root, file));

    item.keywords = fm.getKeywordList();
    item.description = fm.getSummary();
    item.colour = colour;
    // Without keywords the index is out of range, for which StringArray returns an empty string;
    // the item then has no title and createSearchIndex() passes it over.
    item.tocString = item.keywords[0];

    item.icon = fm.getIconLink();
    // Index and weight are applied before the headlines are added: with "30!" the page weighs 30
    // and its headlines inherit 20.
    MarkdownItemRules::applyIndex (item, fm.getValues ("index"));
    MarkdownItemRules::applyWeight (item, fm.getValues ("weight"));

    for (const auto& h : headlines)
    {
        const auto headline = h.text.trim();

        if (headline == item.tocString)
            continue;

        MarkdownDataBase::Item child;
        child.keywords = item.keywords;
        child.description = headline;
        child.url = item.url.withAnchor (h.anchor);
        child.colour = colour;
        // The description keeps the headline's text, so matches() still finds an entry whose title
        // is left empty. Headlines of whatever level become direct children of the page.
        child.tocString = h.level > 2 ? juce::String() : headline;
        item.addChild (std::move (child));
    }
}

//==============================================================================
MarkdownDataBase::DirectoryItemGenerator::DirectoryItemGenerator (const juce::File& start, juce::Colour c)
    : ItemGeneratorBase (start, c), startDirectory (start)
{
}

MarkdownDataBase::Item MarkdownDataBase::DirectoryItemGenerator::createRootItem (MarkdownDataBase& parent)
{
    // Links are relative to the database's root, which may lie above the folder this generator
    // starts in.
    rootDirectory = parent.getRootDirectory();

    Item item;
    depth = 0;
    addFileRecursive (item, startDirectory);

    // A colour from the start folder's front matter wins over the generator's own, and is stored
    // back so that both agree.
    if (item.colour.isTransparent())
        item.colour = colour;
    else
        colour = item.colour;

    for (auto& c : item.children)
        c.applyColourRecursive (item.colour);

    return item;
}

void MarkdownDataBase::DirectoryItemGenerator::addFileRecursive (Item& item, const juce::File& file)
{
    if (file.isDirectory())
    {
        addFolder (item, file);
        return;
    }

    // Pages start transparent and take the colour of their nearest coloured folder when the
    // branch is finished, so a sub-folder's own colour reaches its pages.
    if (file.getFileName().toLowerCase() != "readme.md")
        createItemFromFile (rootDirectory, item, file, {});
}

// The link comes first because applyReadme() reads through it; front matter comes next because its
// weight and colour are needed by the children added after it.
void MarkdownDataBase::DirectoryItemGenerator::addFolder (Item& item, const juce::File& folder)
{
    item.url = MarkdownLink::forEntryBelow (rootDirectory, relativeUrl (rootDirectory, folder), folder, true);
    applyReadme (item);

    if (item.url.fileExists())
    {
        Item readme;
        createItemFromFile (rootDirectory, readme, item.url.getMarkdownFile(), item.colour);

        if (readme.url.getKind() != MarkdownLink::Invalid)
        {
            item.description = readme.description;
            item.keywords = readme.keywords;

            const auto folderLink = item.url;
            // The readme's headlines open on the folder's own page, so each takes the folder's
            // link and keeps its anchor. Index 0 puts them ahead of entries with a positive index
            // or none. Returning false keeps the walk going to the end.
            readme.forEach ([&folderLink] (Item& i)
            {
                i.index = 0;
                i.url = folderLink.withAnchor (i.url.toString (MarkdownLink::AnchorName));
                return false;
            });

            for (auto& c : readme.children)
                item.addChild (c);
        }
    }

    // The start folder is depth 0. A folder at the limit still gets its item and its readme's
    // headlines, but its entries are not listed.
    if (depth >= maxFolderDepth)
        return;

    for (const auto& entry : listFolder (folder, rootDirectory))
    {
        Item child;
        ++depth;

        // The listing already knows which entries are folders, so addFolder() is called directly
        // without asking the disk again.
        if (entry.isFolder)
            addFolder (child, entry.file);
        else if (entry.file.getFileName().toLowerCase() != "readme.md")
            createItemFromFile (rootDirectory, child, entry.file, {});

        --depth;

        if (child.url.getKind() != MarkdownLink::Invalid)
            item.addChild (std::move (child));
    }

    item.sortChildren();
}

void MarkdownDataBase::DirectoryItemGenerator::applyReadme (Item& folderItem) const
{
    const auto f = folderItem.url.toFile (MarkdownLink::MarkdownSource);

    // Checked before the link is asked for the text, so an irregular or oversized file leaves the
    // item as it was.
    if (! RegularFile::isRegularFile (f) || f.getSize() > maxPageBytes)
        return;

    MarkdownParser p (folderItem.url.toString (MarkdownLink::FrontMatterText));
    p.parse();
    const auto& fm = p.getFrontMatter();

    folderItem.keywords = fm.getKeywordList();
    folderItem.tocString = folderItem.keywords[0];
    folderItem.description = fm.getSummary();
    folderItem.icon = fm.getIconLink();

    const auto c = fm.getColourValue();

    // A colour with zero alpha is ignored, so the folder stays transparent and can take its
    // parent's colour when the branch is finished.
    if (c.getAlpha() != 0)
        folderItem.colour = c;

    MarkdownItemRules::applyIndex (folderItem, fm.getValues ("index"));
    MarkdownItemRules::applyWeight (folderItem, fm.getValues ("weight"));
}

//==============================================================================
MarkdownDataBase::~MarkdownDataBase()
{
    itemGenerators.clear();
    rootDirectory = juce::File();
    cachedFlatList.clear();
}

void MarkdownDataBase::addItemGenerator (ItemGeneratorBase* newGenerator)
{
    itemGenerators.add (newGenerator);
}

void MarkdownDataBase::build (bool useCache)
{
    // The links made while the folders are walked list each folder once for the whole build.
    const MarkdownLink::ScopedFolderListings folderListings;

    rootItem = Item();
    rootItem.url = MarkdownLink (rootDirectory, "/");
    cachedFlatList.clear();

    const auto contentFile = rootDirectory.getChildFile (MarkdownCacheFiles::contentFileName);

    // A cache file that fails to read is no error: control falls through to the generators.
    if (useCache && contentFile.existsAsFile())
    {
        juce::ValueTree tree;

        if (MarkdownCacheFiles::readTree (contentFile, tree).wasOk())
        {
            loadRootFromValueTree (tree);
            return;
        }
    }

    for (int n = 0; n < itemGenerators.size(); ++n)
    {
        // Written before each generator runs: four of them give 0, 0.25, 0.5 and 0.75. A load from
        // the cache does not touch the counter.
        if (progressCounter != nullptr)
            progressCounter->store ((double) n / (double) itemGenerators.size());

        // Asked between generators, not during one. Stopping here leaves the branches finished so
        // far in the tree, unsorted.
        if (MarkdownDatabaseHolder::isAbortRequested())
            return;

        itemGenerators[n]->rootDirectory = rootDirectory;
        rootItem.addChild (itemGenerators[n]->createRootItem (*this));
    }

    if (rootItem.children.size() > 1)
        rootItem.sortChildren();
}

void MarkdownDataBase::loadRootFromValueTree (const juce::ValueTree& v)
{
    rootItem = Item();
    rootItem.loadFromValueTree (v);
    cachedFlatList.clear();
}

const juce::Array<MarkdownDataBase::Item>& MarkdownDataBase::getFlatList()
{
    // A made list holds at least the root, so empty means not made yet. The returned reference
    // shows the tree as it was on first use, and its contents go with the next build() or
    // loadRootFromValueTree().
    if (cachedFlatList.isEmpty())
        rootItem.flattenInto (cachedFlatList);

    return cachedFlatList;
}

MarkdownLink MarkdownDataBase::getLink (const juce::String& urlText) const
{
    MarkdownLink link ({}, urlText);

    // Only a link whose kind is still open is looked up in the tree; without a match the link made
    // from the text is returned unchanged.
    if (link.getKind() != MarkdownLink::FileOrFolder)
        return link;

    const auto wanted = link.toString (MarkdownLink::UrlWithAnchor);
    MarkdownLink found = link;

    rootItem.forEach ([&] (const Item& i)
    {
        if (i.url.toString (MarkdownLink::UrlWithAnchor) != wanted)
            return false;

        found = i.url;
        return true;
    });

    return found;
}

// The first matching entry wins and is not followed further: with A to B and B to C, asking for A
// gives B.
MarkdownLink MarkdownDataBase::getForwardTarget (const MarkdownLink& link) const
{
    for (const auto& f : forwards)
        if (f.source == link)
            return f.target;

    return {};
}

juce::var MarkdownDataBase::createSearchIndex() const
{
    juce::Array<juce::var> list;
    const MarkdownLink apiRoot (rootDirectory, "/scripting/scripting-api/");

    rootItem.forEach ([&] (const Item& p)
    {
        // Returning false skips this item as a parent only; its children are still visited and can
        // contribute entries of their own.
        if (p.children.empty() || p.tocString.isEmpty())
            return false;

        for (const auto& c : p.children)
        {
            if (c.tocString.isEmpty())
                continue;

            // Below the API root, a child with an anchor under the parent "Engine" gets the key
            // "Engine.getValue()"; elsewhere the same pair reads "Engine: getValue".
            const bool isApiMethod = c.url.isChildOf (apiRoot) && c.url.toString (MarkdownLink::HashAnchor).isNotEmpty();

            auto* obj = new juce::DynamicObject();
            obj->setProperty ("key", isApiMethod ? p.tocString + "." + c.tocString + "()"
                                                 : p.tocString + ": " + c.tocString);
            obj->setProperty ("url", c.url.toString (MarkdownLink::HtmlPath));
            obj->setProperty ("weight", c.getWeight());
            obj->setProperty ("color", colourToHtml (c.colour));
            list.add (juce::var (obj));
        }

        return false;
    });

    return juce::var (list);
}

juce::String MarkdownDataBase::getTocJson() const
{
    return "var rootDb = " + jsonText (rootItem.createJSONObject()) + ";\n";
}

juce::String MarkdownDataBase::getSearchJson() const
{
    return jsonText (createSearchIndex());
}

} // namespace quor
