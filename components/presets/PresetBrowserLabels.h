#pragma once

#include "components/look_and_feel/PresetBrowserLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class PresetBrowser;

/** The base of the preset browser's children: it knows its browser (weakly) and draws
    through the browser's look-and-feel methods. Message thread only. */
class PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserChildComponentBase (PresetBrowser* browser);
    virtual ~PresetBrowserChildComponentBase() = default;

    /** Called when the browser's look-and-feel or options change. */
    virtual void update() = 0;

    /** Null once the browser is gone. */
    PresetBrowser* getPresetBrowser() const;

    /** The methods of the first look-and-feel set on the browser or a parent above it when
        that implements them, else the browser's own default ones. */
    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel() const;

private:
    juce::Component::SafePointer<juce::Component> browser;
};

/** A label whose finished edit also runs textWasChanged (while the flag is on), and which
    tells its listeners when Return is pressed even without a change. */
class NiceLabel : public juce::Label
{
public:
    NiceLabel();

    bool refreshWithEachKey = true;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
};

/** A NiceLabel of the preset browser, coloured by its look-and-feel. */
class BetterLabel : public NiceLabel,
                    public PresetBrowserChildComponentBase
{
public:
    explicit BetterLabel (PresetBrowser* browser);

    /** Background: the highlight colour at alpha 0x1A; font: the look-and-feel font. */
    void update() override;
};

/** The search field: a label from x 24 to the right edge, the left 24 pixels left for the
    look-and-feel's search icon. */
class PresetBrowserSearchBar : public juce::Component,
                               public PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserSearchBar (PresetBrowser* browser);

    void update() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    BetterLabel& getLabel() noexcept { return label; }

private:
    BetterLabel label;
};

} // namespace quor
