#include "CustomFontHandler.h"

#include "tools/platform/FontData.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace quor
{

/** The typefaces and font trees of every handler in the process, each once. A typeface is
    found by its font bytes (their size and a 64-bit hash over all of them), a tree by
    equivalence (every property, binary data included, compared). Each typeface keeps the
    width table of its entries, measured once: a new instance neither hashes byte by byte nor
    measures the printable characters again. */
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

    struct Typeface
    {
        size_t size = 0;
        juce::uint64 hash = 0;
        juce::Typeface::Ptr typeface;
        std::array<float, 128> widths {};
        const void* storedBytes = nullptr; // the bytes of a stored tree's child, when they are
    };

    static juce::uint64 hashOf (const void* data, size_t size) noexcept
    {
        // Eight bytes a step, each word mixed in with a multiply and a rotation, the tail
        // bytes one at a time: all bytes count, at a fraction of a byte-wise hash's time.
        constexpr juce::uint64 prime = 0x9E3779B97F4A7C15ull;
        juce::uint64 h = 14695981039346656037ull ^ (juce::uint64) size;
        auto* p = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        for (; i + 8 <= size; i += 8)
        {
            juce::uint64 w;
            std::memcpy (&w, p + i, 8);
            h = ((h ^ (w * prime)) << 29 | (h ^ (w * prime)) >> 35) * 0xC2B2AE3D27D4EB4Full;
        }

        for (; i < size; ++i)
            h = (h ^ p[i]) * 1099511628211ull;

        return h ^ (h >> 33);
    }

    /** The typeface and its widths for the bytes. Bytes that are part of a tree stored here
        (they live as long as this cache) are found by their address first. */
    const Typeface* getTypeface (const void* data, size_t size)
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& t : typefaces)
            if (t.storedBytes == data && t.size == size)
                return &t;

        const auto hash = hashOf (data, size);

        for (auto& t : typefaces)
        {
            if (t.size == size && t.hash == hash)
            {
                if (t.storedBytes == nullptr && findStoredFont (data).isValid())
                    t.storedBytes = data;

                return &t;
            }
        }

        // Project fonts come from outside: bytes that are no font give no typeface. Bytes of
        // a stored tree are read where they are, the typeface holding their font node.
        const auto storedFont = findStoredFont (data);
        auto typeface = storedFont.isValid() ? FontData::createTypefaceInPlace (data, size, std::make_shared<juce::ValueTree> (storedFont))
                                             : FontData::createTypeface (data, size);

        if (typeface == nullptr)
            return nullptr;

        auto& t = typefaces.emplace_back();
        t.size = size;
        t.hash = hash;
        t.typeface = typeface;
        t.storedBytes = storedFont.isValid() ? data : nullptr;
        measureWidths (*typeface, t.widths);
        return &t;
    }

    /** The stored tree equivalent to this one (which becomes the stored one when none is). */
    juce::ValueTree getTree (const juce::ValueTree& tree)
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& t : trees)
            if (t == tree || t.isEquivalentTo (tree))
                return t;

        trees.push_back (tree);
        return tree;
    }

    static void measureWidths (juce::Typeface& t, std::array<float, 128>& widths)
    {
        for (int c = 32; c <= 126; ++c)
            widths[(size_t) c] = t.getStringWidth (juce::String::charToString ((juce::juce_wchar) c));
    }

    std::mutex lock;
    std::deque<Typeface> typefaces; // a deque: entries handed out stay where they are
    std::vector<juce::ValueTree> trees;

private:
    /** The font child of a stored tree whose data the bytes are (invalid when none is).
        Called under the lock. */
    juce::ValueTree findStoredFont (const void* data) const
    {
        for (const auto& tree : trees)
            for (const auto& child : tree)
                if (auto* block = child.getProperty ("Data").getBinaryData(); block != nullptr && block->getData() == data)
                    return child;

        return {};
    }
};

CustomFontHandler::CustomFontHandler (const void* data, size_t size)
{
    if (data != nullptr && size > 0)
    {
        sharedFonts = SharedFonts::get();

        if (auto* shared = sharedFonts->getTypeface (data, size))
        {
            setDefault (shared->typeface, shared->widths);
            return;
        }
    }

    setPlatformDefault();
}

CustomFontHandler::CustomFontHandler (const juce::ValueTree& tree, const juce::String& defaultFontId)
{
    loadCustomFonts (tree);

    for (const auto& child : fontTree)
    {
        if (child.getProperty ("FontId").toString() != defaultFontId)
            continue;

        if (const auto* data = child.getProperty ("Data").getBinaryData(); data != nullptr && data->getSize() > 0)
        {
            if (auto* shared = sharedFonts->getTypeface (data->getData(), data->getSize()))
            {
                setDefault (shared->typeface, shared->widths);
                return;
            }
        }
    }

    setPlatformDefault();
}

void CustomFontHandler::setDefault (juce::Typeface::Ptr t, const std::array<float, 128>& widths)
{
    defaultTable = { t, "Oxygen", widths };
    globalFont = juce::Font (t).withHeight (13.0f);
}

void CustomFontHandler::setPlatformDefault()
{
    auto typeface = juce::Font().getTypefacePtr();
    defaultTable = makeEntry (typeface, "Oxygen");
    globalFont = juce::Font (typeface).withHeight (13.0f);
}

CustomFontHandler::Entry CustomFontHandler::makeEntry (juce::Typeface::Ptr t, const juce::Identifier& id)
{
    Entry e;
    e.typeface = t;
    e.id = id;

    if (t != nullptr)
        SharedFonts::measureWidths (*t, e.widths);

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

        auto* shared = sharedFonts->getTypeface (data->getData(), data->getSize());

        if (shared == nullptr)
            break;

        const auto fontId = child.getProperty ("FontId").toString();
        entries.push_back ({ shared->typeface, fontId.isEmpty() ? juce::Identifier() : juce::Identifier (fontId), shared->widths });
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
