#pragma once

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "tools/helpers/ScrollbarFader.h"
#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

/** Draws JUCE's standard widgets (scrollbars, buttons, text editors, popup menus, combo boxes,
    labels, sliders, table headers, progress bars, list rows) from the style sheets of a root:
    each widget's sheet comes from the root's collection, its pseudo-class state goes to the
    root's state watcher and its box and text are painted by the renderer. A widget without a
    sheet is drawn by the framework's own look-and-feel.

    Writes into sheets (the widget's own colours as defaults, the "value" and "progress"
    variables) go into the widget's private copy of its sheet, never into a sheet that other
    widgets share. Must not outlive its root. Message thread only. */
class StyleSheetLookAndFeel : public GlobalQuorLookAndFeel
{
public:
    explicit StyleSheetLookAndFeel (CSSRootComponent& r);
    ~StyleSheetLookAndFeel() override;

    /** Lets every styled frame install this look-and-feel with each new collection. */
    static void registerWithFrames();

    // juce::ScrollBar::LookAndFeelMethods
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }
    int getMinimumScrollbarThumbSize (juce::ScrollBar& bar) override { return 2 * juce::jmin (bar.getWidth(), bar.getHeight()); }
    int getDefaultScrollbarWidth() override { return 13; }
    int getScrollbarButtonSize (juce::ScrollBar&) override { return 0; }

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool highlighted, bool down) override;

    // juce::TextEditor::LookAndFeelMethods
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool highlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight, int& idealWidth,
                                               int& idealHeight, const juce::PopupMenu::Options&) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int bx, int by, int bw, int bh, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return getPopupMenuFont(); }
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override {}

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                           juce::Slider::SliderStyle style, juce::Slider& s) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float startAngle, float endAngle,
                           juce::Slider& s) override;

    // juce::TableHeaderComponent::LookAndFeelMethods
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override {}
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    // juce::ProgressBar::LookAndFeelMethods
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& text) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override { return false; }

    /** The ".popup-item" sheet for an item, else the ".popup" sheet; null when none applies. */
    StyleSheet::Ptr getPopupSheet (bool forItem);

    /** One popup item (or separator) from the ".popup-item" sheet; nothing without one. */
    void drawPopupItem (juce::Graphics& g, juce::Rectangle<float> area, int state, const juce::String& text, bool separator);

    /** The button's text from its sheet; false when the caller must draw it. */
    bool drawComponentText (juce::Graphics& g, juce::Button& b);

    /** Applies the sheet found for the component (or the selector) to its special parts. */
    void setupComponentStyle (juce::Component& c, const Selector& s);

    /** A list row from the "tr" sheet of the list; false when none applies. */
    bool drawListBoxRow (juce::Graphics& g, const juce::String& text, juce::Component* list, int width, int height,
                         bool selected, bool mouseOver);

    /** The "value" text of a slider: its value's share of its range, 0..1, four decimals; 0 for an empty range. */
    static juce::String getValueText (const juce::Slider& s, bool skewed);

    /** The "progress" text: the progress (clamped to 0..1) times 100 with "%". */
    static juce::String getProgressText (double progress);

    ScrollbarFader::Laf scrollbarLaf;
    CSSRootComponent* root;

private:
    JUCE_DECLARE_NON_COPYABLE (StyleSheetLookAndFeel)
};

} // namespace quor::simple_css
