#pragma once

#include "compression/pools/SharedPoolBase.h"
#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/GraphicsSources.h"
#include "tools/markdown/MarkdownLinkResolver.h"

#include <memory>
#include <vector>

namespace quor::ScriptingObjects
{

/** "MarkdownRenderer": formatted text a script lays out and draws (Content.createMarkdownRenderer,
    Graphics.drawMarkdownText). It owns one markdown draw action for its whole life; a
    recording of drawMarkdownText holds the same action, so a drawing always shows the current
    text, style and area.

    Outside bytes: the markdown text (at most maxTextLength characters; a longer text is cut
    there) goes to the bounded markdown parser; path icons of the image provider are read by
    PathObject's bounded path reader; a provider takes at most maxEntries entries.

    Threads: the script methods run on the script's thread, the recorded drawing on the
    message thread. Every access to the renderer, its parser and the area holds the action's
    lock, which the drawing holds too. */
class MarkdownObject : public ConstScriptingObject,
                       public MarkdownSource
{
public:
    static constexpr int maxTextLength = 4 * 1024 * 1024;
    static constexpr int maxEntries = 10000;
    static constexpr int maxIconSide = 4096;

    /** Turns image links into pictures: a "Path" entry fills its path in its colour, fitted
        into a square as wide as offered; any other entry shows a pool image. Made and used
        under the action's lock (the parser owns it). */
    class ScriptedImageProvider : public MarkdownParser::ImageProvider,
                                  public ControlledObject
    {
    public:
        struct Entry
        {
            virtual ~Entry() = default;

            /** The entry's own picture for the (already narrowed) width. */
            virtual juce::Image makeImage (float width) = 0;

            /** The entry's answer for a link: invalid for another URL or a width of 0; else
                its picture, scaled down to the width when it is at least as wide. */
            juce::Image answer (const MarkdownLink& link, float width);

            juce::String url; ///< the plain URL form of the entry's "URL"
        };

        ScriptedImageProvider (MainController* mc, MarkdownParser* parser, const juce::var& data);

        juce::Image getImage (const MarkdownLink& link, float width) override;
        MarkdownParser::ImageProvider* clone (MarkdownParser* newParser) const override;
        juce::Identifier getId() const override;

        int getNumEntries() const noexcept { return (int) entries.size(); }

    private:
        std::vector<std::unique_ptr<Entry>> entries;
        juce::var data;
    };

    explicit MarkdownObject (ScriptObjectOwner* owner);
    ~MarkdownObject() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    DrawActions::MarkdownAction* getMarkdownAction() override { return action.get(); }
    juce::Rectangle<float> getTextBounds() const override;

    // Script methods ================================================================

    void setText (const juce::String& markdownText);
    void setStyleData (const juce::var& styleData);
    float setTextBounds (const juce::var& area);
    juce::var getStyleData() const;
    void setImageProvider (const juce::var& providerData);

private:
    MainController* mc = nullptr;
    juce::ReferenceCountedObjectPtr<DrawActions::MarkdownAction> action;
};

} // namespace quor::ScriptingObjects
