#include "CustomFontHandler.h"

#include "tools/platform/FontData.h"

#include <mutex>

namespace quor
{

/** The typefaces and font trees of every handler in the process, each once. A typeface is
    found by its font bytes (their size and a 64-bit hash over all of them), a tree by
    equivalence (every property, binary data included, compared). */
struct CustomFontHandler::SharedFonts
{
    static std::shared_ptr<SharedFonts> get()
    {
        static std::mutex instanceLock;
        static std::weak_ptr<SharedFonts> instance;

        const std::lock_guard<std::mutex> sl (instanceLock);
        auto shared = instance.lock();

        if (shared == nullptr)
        {
            shared = std::make_shared<SharedFonts>();
            instance = shared;
        }

        return shared;
    }

    static juce::uint64 hashOf (const void* data, size_t size) noexcept
    {
        // FNV-1a over every byte.
        juce::uint64 h = 14695981039346656037ull;

        for (auto* p = static_cast<const juce::uint8*> (data), *end = p + size; p != end; ++p)
            h = (h ^ *p) * 1099511628211ull;

        return h;
    }

    juce::Typeface::Ptr getTypeface (const void* data, size_t size)
    {
        const auto hash = hashOf (data, size);
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& t : typefaces)
            if (t.size == size && t.hash == hash)
                return t.typeface;

        // Project fonts come from outside: bytes that are no font give no typeface.
        auto typeface = FontData::createTypeface (data, size);

        if (typeface != nullptr)
            typefaces.push_back ({ size, hash, typeface });

        return typeface;
    }

    /** The stored tree equivalent to this one (which becomes the stored one when none is). */
    juce::ValueTree getTree (const juce::ValueTree& tree)
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& t : trees)
            if (t.isEquivalentTo (tree))
                return t;

        trees.push_back (tree);
        return tree;
    }

    struct Typeface
    {
        size_t size;
        juce::uint64 hash;
        juce::Typeface::Ptr typeface;
    };

    std::mutex lock;
    std::vector<Typeface> typefaces;
    std::vector<juce::ValueTree> trees;
};

CustomFontHandler::CustomFontHandler (const void* data, size_t size)
{
    juce::Typeface::Ptr typeface;

    if (data != nullptr && size > 0)
    {
        sharedFonts = SharedFonts::get();
        typeface = sharedFonts->getTypeface (data, size);
    }

    if (typeface == nullptr)
        typeface = juce::Font().getTypefacePtr();

    defaultTable = makeEntry (typeface, "Oxygen");
    globalFont = juce::Font (typeface).withHeight (13.0f);
}

CustomFontHandler::Entry CustomFontHandler::makeEntry (juce::Typeface::Ptr t, const juce::Identifier& id)
{
    Entry e;
    e.typeface = t;
    e.id = id;

    if (t != nullptr)
        for (int c = 32; c <= 126; ++c)
            e.widths[(size_t) c] = t->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));

    return e;
}

void CustomFontHandler::loadCustomFonts (const juce::ValueTree& tree)
{
    if (sharedFonts == nullptr)
        sharedFonts = SharedFonts::get();

    // The stored tree is the process's one of its kind: this instance's copy of the bytes
    // goes with the caller's tree.
    fontTree = sharedFonts->getTree (tree);

    for (const auto& child : fontTree)
    {
        const auto* data = child.getProperty ("Data").getBinaryData();

        if (data == nullptr || data->getSize() == 0)
            break;

        auto typeface = sharedFonts->getTypeface (data->getData(), data->getSize());

        if (typeface == nullptr)
            break;

        const auto fontId = child.getProperty ("FontId").toString();
        entries.push_back (makeEntry (typeface, fontId.isEmpty() ? juce::Identifier() : juce::Identifier (fontId)));
    }
}

juce::Font CustomFontHandler::findFontByName (const juce::String& name, float size) const
{
    if (name == "Default")
        return globalFont;

    for (const auto& e : entries)
        if (e.id.isValid() && e.id.toString() == name)
            return juce::Font (e.typeface).withHeight (size);

    const bool bold = name.contains (" Bold");
    const bool italic = name.contains (" Italic");
    const auto plainName = name.replace (" Bold", "").replace (" Italic", "");

    auto font = [&]
    {
        if (auto t = findCustomTypeface (plainName))
            return juce::Font (t).withHeight (size);

        return juce::Font (plainName, size, juce::Font::plain);
    }();

    if (bold)
        font = font.boldened();

    if (italic)
        font = font.italicised();

    return font;
}

void CustomFontHandler::setGlobalFont (const juce::String& name)
{
    globalFont = name.isEmpty() ? juce::Font (defaultTable.typeface).withHeight (13.0f) : findFontByName (name, 14.0f);
}

juce::Typeface::Ptr CustomFontHandler::findCustomTypeface (const juce::String& name) const
{
    for (const auto& e : entries)
        if (e.getName() == name)
            return e.typeface;

    return nullptr;
}

void CustomFontHandler::collectCustomFontNames (juce::StringArray& names) const
{
    for (const auto& e : entries)
        names.addIfNotAlreadyThere (e.getName());
}

float CustomFontHandler::getStringWidth (const juce::String& text, const juce::String& fontName, float size, float kerning) const
{
    const Entry* table = &defaultTable;

    for (const auto& e : entries)
    {
        if (e.getName() == fontName || (e.typeface != nullptr && e.typeface->getName() == fontName))
        {
            table = &e;
            break;
        }
    }

    float sum = 0.0f;

    for (auto c : text)
    {
        if (c >= 32 && c <= 126)
            sum += table->widths[(size_t) c];
        else if (c > 126 && c != 127 && table->typeface != nullptr)
            sum += table->typeface->getStringWidth (juce::String::charToString (c));

        sum += kerning;
    }

    return sum * size;
}

} // namespace quor
