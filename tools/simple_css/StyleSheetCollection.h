#pragma once

#include "tools/markdown/MarkdownStyleData.h"
#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace quor::simple_css
{

/** The parsed sheets of one styled interface and the answer to "which style applies to this
    component?": matching, specificity order, inheritance, "style"/"inline-style" texts, and a
    per-component cache that writers of "class", "id", "style" and "inline-style" clear.

    Thread contract: message thread only, no lock. The caches are hashed by component address
    (a lookup costs the same for 10,000 styled components as for one); an entry whose component
    was deleted never answers (its weak reference is checked, so a new component at a reused
    address is built afresh), and dead entries are swept whenever a cache has grown to twice
    its live size since the last sweep.
*/
struct StyleSheet::Collection
{
    /** How a collection resolves fonts, imported sheets and images; implemented by the owner. */
    struct DataProvider
    {
        virtual ~DataProvider() = default;
        virtual juce::Font loadFont (const juce::String& fontName, const juce::String& url) = 0;
        virtual juce::String importStyleSheet (const juce::String& url) = 0;
        virtual juce::Image loadImage (const juce::String& imageURL) = 0;
    };

    Collection() = default;

    /** The merged sheet of a component, cached; null when nothing applies. */
    StyleSheet::Ptr getForComponent (juce::Component* c);

    /** The component's sheet as one it may write into (default colours, variables): when the
        lookup gives a sheet that others share (a parsed rule, a selector sheet, another
        component's), the component gets a private copy, cached in its place. */
    StyleSheet::Ptr getWritableForComponent (juce::Component* c);

    /** The merged rules written for one simple selector alone (with any pseudo-classes). */
    StyleSheet::Ptr getWithAllStates (juce::Component* c, const Selector& s);

    /** Forgets one component's merged sheet (false when it had none), or everything for null. */
    bool clearCache (juce::Component* c = nullptr);

    void setAnimator (Animator* a);

    /** Sheets of the source that apply only to the component's subtree. */
    void setComponentStyleSheets (juce::Component* c, const Collection& source);

    /** Styles the component only from component lists, with an extra style text of its own. */
    void setComponentCode (juce::Component* c, const juce::String& code, const Collection& source);

    /** The sheet written for exactly this selector; a "*" sheet only as the last resort. */
    StyleSheet::Ptr getForSelector (const Selector& s) const;

    void forEach (const std::function<void (StyleSheet::Ptr)>& f);

    void setPropertyVariable (const juce::Identifier& name, const juce::var& value);

    /** Resolves "@font-face" and "@import" sheets through the provider. Imports nest at most
        maxImportDepth deep, and one pass makes at most maxImports imports holding at most
        maxImportedBytes of text in all (a sheet that imports another several times, each doing
        the same, would otherwise grow exponentially with the depth); a cycle or a bound passed
        fails like a parse error of the import. */
    juce::Result performAtRules (DataProvider* provider);

    juce::String toString() const;

    /** The text style of a markdown display from the component's sheet and the "h1" to "h4"
        rules; the headline margins go to the table when one is given. */
    MarkdownStyleData getMarkdownStyleData (juce::Component* c, MarkdownHeadlineMargins* margins = nullptr);

    /** The description text stored with a component's cache entry (empty when none). */
    juce::String getDescription (juce::Component* c) const;

    /** Merged sheets cached for components that still exist. */
    int getNumCacheEntries() const;

    static constexpr int maxImportDepth = 8;
    static constexpr int maxImports = 256;
    static constexpr size_t maxImportedBytes = 4 << 20;

    struct SelectorCacheEntry
    {
        juce::WeakReference<juce::Component> component;
        bool forNoComponent = false;
        SelectorType type = SelectorType::None;
        juce::String name;
        StyleSheet::Ptr sheet;
    };

    /** A merged sheet of one component; always the component's own (built for it or copied),
        never a parsed or selector sheet, so it may be written into. */
    struct ComponentCacheEntry
    {
        juce::WeakReference<juce::Component> component;
        StyleSheet::Ptr sheet;
        juce::String description;
    };

    bool componentListsOnly = false;
    std::vector<std::pair<juce::WeakReference<juce::Component>, juce::String>> componentCode;
    std::vector<std::pair<juce::WeakReference<juce::Component>, StyleSheet::List>> componentSheets;
    bool writeDebugText = false;
    /** Keyed by the component's address (null for lookups without a component). */
    std::unordered_map<const juce::Component*, std::vector<SelectorCacheEntry>> selectorCache;
    std::unordered_map<const juce::Component*, ComponentCacheEntry> componentCache;
    Animator* animator = nullptr;
    std::vector<std::pair<juce::String, juce::Font>> customFonts;
    StyleSheet::List list;

private:
    StyleSheet::Ptr buildForComponent (juce::Component* c);
    /** The component's sheet from the matched rules (lowest specificity first), the universal
        and parent sheets and its own style texts, kept in the cache. */
    StyleSheet::Ptr mergeForComponent (juce::Component* c, StyleSheet::Ptr universal, StyleSheet::Ptr parentSheet,
                                       const StyleSheet::List& matched, const juce::String& style,
                                       const juce::String& inlineStyle);
    void sweepDeadEntries();
    size_t liveAtLastSweep = 0;
    juce::String createDescription (juce::Component* c, StyleSheet::Ptr result, const StyleSheet::List& used) const;
};

} // namespace quor::simple_css
