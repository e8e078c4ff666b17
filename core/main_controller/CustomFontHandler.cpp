#include "CustomFontHandler.h"

namespace quor
{

CustomFontHandler::CustomFontHandler (const void* data, size_t size)
{
    auto typeface = (data != nullptr && size > 0) ? juce::Typeface::createSystemTypefaceFor (data, size)
                                                  : juce::Font().getTypefacePtr();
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
    fontTree = tree;

    for (const auto& child : tree)
    {
        const auto* data = child.getProperty ("Data").getBinaryData();

        if (data == nullptr || data->getSize() == 0)
            break;

        auto typeface = juce::Typeface::createSystemTypefaceFor (data->getData(), data->getSize());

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
