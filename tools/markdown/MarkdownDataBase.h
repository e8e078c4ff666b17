#pragma once

#include "MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <vector>

namespace quor
{

/** The table of contents of a documentation set: a tree of Items, one per folder, page and
    headline, each with its link, title, keywords, summary, colour, icon and ordering weights.

    It is built either by item generators that walk a folder of markdown files (each generator
    gives one top-level branch) or from the item tree cached in "content.dat". The navigation
    tree, the search, link lookup, the HTML export and the exported contents and search JSON
    all read it.

    Thread contract: a database is built by one thread (the holder's rebuilding thread) and,
    once built, only read. The holder builds a new database and swaps it in on the message
    thread, so readers on the message thread never see a half-built tree. The progress counter
    is an atomic the holder owns; the builder writes it, any thread may read it.
*/
class MarkdownDataBase
{
public:
    /** One entry of the tree. A value: copying copies the whole subtree, and every copied
        node's children point at their new parent. */
    struct Item
    {
        Item() = default;
        Item (const Item& other);
        Item (Item&& other) noexcept;
        Item& operator= (const Item& other);
        Item& operator= (Item&& other) noexcept;

        /** An item for the file, linked by its path relative to the root. */
        Item (const juce::File& root, const juce::File& file, const juce::StringArray& keywords,
              const juce::String& description);

        /** Reads a node of the cache tree (any node type) and its children. Missing
            properties take the defaults; "LinkType" defaults to FileOrFolder. */
        void loadFromValueTree (const juce::ValueTree& v);

        /** An "Item" node with the cached properties and one child node per child. */
        juce::ValueTree createValueTree() const;

        /** The contents-tree object: "URL", "Title", "Colour", "Children". */
        juce::var createJSONObject() const;

        /** Sets the child's parent and inherited weights, lets a FileOrFolder child take this
            item's link kind, and appends a copy. */
        void addChild (Item child);

        /** Stores w and passes (own weight - 10) down the subtree. */
        void setInheritedWeight (int w);

        /** absoluteWeight when set, else the inherited weight. */
        int getEffectiveWeight() const noexcept { return absoluteWeight != -1 ? absoluteWeight : weight; }

        /** The effective weight plus deltaWeight: the search order (greater first), within
            +-maxWeight whatever the weights a page or a stored tree gives. */
        int getWeight() const noexcept { return clampWeight ((juce::int64) getEffectiveWeight() + deltaWeight); }

        /** Weights are held within this, so that no sum or inherited step overflows an int. */
        static constexpr int maxWeight = 1000000000;

        static int clampWeight (juce::int64 w) noexcept { return (int) juce::jlimit ((juce::int64) -maxWeight, (juce::int64) maxWeight, w); }

        /** By index (items without come last), then titles in natural order. */
        void sortChildren();

        /** Pre-order; stops and returns true as soon as f does. */
        bool forEach (const std::function<bool (Item&)>& f);
        bool forEach (const std::function<bool (const Item&)>& f) const;

        /** Appends a copy of this item, then each child's subtree (pre-order). */
        void flattenInto (juce::Array<Item>& list) const;

        /** Whether the normalised search text is empty or found in a keyword, the description
            or the title. Normalising lower-cases, drops \ / [ ] ( ) ` * and blanks, keeps 64. */
        bool matches (const juce::String& searchText) const;

        /** Takes c when transparent, then passes its own colour down the same way. */
        void applyColourRecursive (juce::Colour c);

        static juce::String normaliseSearchText (const juce::String& text);

        juce::String tocString;
        MarkdownLink url;
        juce::StringArray keywords;
        juce::String description;
        juce::Colour colour;
        juce::String icon;
        bool isAlwaysOpen = false;
        int index = -1;
        int deltaWeight = 0;
        int absoluteWeight = -1;
        int weight = 100;
        Item* parent = nullptr;   ///< not owned: the parent inside the tree it was added to
        std::vector<Item> children;   ///< a std::vector: juce::Array needs a complete type here

    private:
        void reparentChildren() noexcept;
    };

    /** Produces one top-level branch of the database. Owned by the database. */
    class ItemGeneratorBase
    {
    public:
        ItemGeneratorBase (const juce::File& root, juce::Colour branchColour)
            : colour (branchColour), rootDirectory (root) {}
        virtual ~ItemGeneratorBase() = default;

        virtual Item createRootItem (MarkdownDataBase& parent) = 0;

        juce::Colour colour;
        juce::File rootDirectory;
    };

    /** Walks a folder tree of markdown files: every folder becomes an item described by its
        readme's front matter (with the readme's headlines as its first children), every other
        ".md" file an item with one child per headline. The branch inherits a colour. */
    class DirectoryItemGenerator : public ItemGeneratorBase
    {
    public:
        DirectoryItemGenerator (const juce::File& startDirectory, juce::Colour colour);

        Item createRootItem (MarkdownDataBase& parent) override;

        /** Fills item from a folder (recursively) or from a markdown file. */
        void addFileRecursive (Item& item, const juce::File& file);

        /** Copies the front matter of the folder link's markdown file into the item. */
        void applyReadme (Item& folderItem) const;

        /** Folders deeper than this are not walked (a guard against link cycles). */
        static constexpr int maxFolderDepth = 32;

    private:
        void addFolder (Item& item, const juce::File& folder);

        juce::File startDirectory;
        int depth = 0;
    };

    MarkdownDataBase() = default;
    ~MarkdownDataBase();

    void setRootDirectory (const juce::File& newRoot) { rootDirectory = newRoot; }
    juce::File getRootDirectory() const { return rootDirectory; }

    /** Takes ownership. */
    void addItemGenerator (ItemGeneratorBase* newGenerator);
    int getNumItemGenerators() const noexcept { return itemGenerators.size(); }

    /** The progress of a build (0..1), written by build(); may be null. */
    void setProgressCounter (std::atomic<double>* counter) noexcept { progressCounter = counter; }

    /** Rebuilds the tree: from "content.dat" in the root directory when useCache and the file
        reads, else from the generators. */
    void build (bool useCache);

    /** Replaces the tree by the one in a cache tree's root node (as build does from "content.dat"). */
    void loadRootFromValueTree (const juce::ValueTree& v);

    const Item& getRootItem() const noexcept { return rootItem; }
    Item& getRootItem() noexcept { return rootItem; }

    /** Pre-order copy of the tree, root first, made on first use. */
    const juce::Array<Item>& getFlatList();

    /** A link made from the text; when it names nothing on its own (FileOrFolder), the link
        of the first item with the same URL and anchor. */
    MarkdownLink getLink (const juce::String& urlText) const;

    void addForwarding (const MarkdownLink& source, const MarkdownLink& target) { forwards.add ({ source, target }); }
    MarkdownLink getForwardTarget (const MarkdownLink& link) const;

    /** One object (key, url, weight, color) per titled child of a titled parent. */
    juce::var createSearchIndex() const;

    /** "var rootDb = " + the contents tree as JSON + ";\n". */
    juce::String getTocJson() const;

    /** The search index as JSON text. */
    juce::String getSearchJson() const;

    /** Whether pages exported with this database end with a content footer. */
    bool createFooter = false;

private:
    struct Forward { MarkdownLink source, target; };

    Item rootItem;
    juce::Array<Forward> forwards;
    juce::Array<Item> cachedFlatList;
    juce::File rootDirectory;
    juce::OwnedArray<ItemGeneratorBase> itemGenerators;
    std::atomic<double>* progressCounter = nullptr;
};

/** Fills item from a markdown page: front matter (title = first keyword, keywords, summary,
    icon, index, weight), the given colour, and one child per headline (the page's own title
    left out; headlines below level 2 stay searchable but get no title). An incoming link
    that is not Invalid is kept. */
void createItemFromFile (const juce::File& root, MarkdownDataBase::Item& item,
                         const juce::File& file, juce::Colour colour);

/** The front matter rules shared by the generators and createItemFromFile. */
struct MarkdownItemRules
{
    /** "index": its integer value when the first value is not empty. */
    static void applyIndex (MarkdownDataBase::Item& item, const juce::StringArray& indexValues);

    /** "weight": parseWeight of the first value when it is not empty. */
    static void applyWeight (MarkdownDataBase::Item& item, const juce::StringArray& weightValues);

    /** "30!" absolute 30; "+15" delta 15; "-5" delta -5; anything else unchanged. */
    static void parseWeight (MarkdownDataBase::Item& item, const juce::String& text);

    /** The C library's atol: blanks, an optional sign, digits; 0 without digits. */
    static int atol (const juce::String& text);
};

} // namespace quor
