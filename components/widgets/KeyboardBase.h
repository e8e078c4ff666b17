#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** What a panel sets and asks of an on-screen keyboard (the custom and the MPE keyboard). The
    fields are shared state of both kinds. Message thread only. */
class KeyboardBase
{
public:
    virtual ~KeyboardBase() = default;

    virtual bool isMPEKeyboard() const = 0;
    virtual void setLowestKeyToDisplay (int lowestKey) = 0;
    virtual float getKeyWidth() const = 0;
    virtual bool isShowingOctaveNumbers() const = 0;
    virtual int getRangeStart() const = 0;
    virtual int getRangeEnd() const = 0;
    virtual bool isUsingCustomGraphics() const = 0;
    virtual double getBlackNoteLengthProportion() const = 0;
    virtual bool isToggleModeEnabled() const = 0;
    virtual int getMidiChannel() const = 0;
    virtual void setUseCustomGraphics (bool shouldUseCustomGraphics) = 0;
    virtual void setRange (int lowKey, int highKey) = 0;
    virtual void setKeyWidth (float width) = 0;
    virtual void setShowOctaveNumber (bool shouldShow) = 0;
    virtual void setBlackNoteLengthProportion (float ratio) = 0;
    virtual void setEnableToggleMode (bool shouldBeEnabled) = 0;
    virtual void setMidiChannel (int channel) = 0;
    virtual void setUseVectorGraphics (bool useVectorGraphics, bool useFlatStyle) = 0;
    virtual bool isUsingVectorGraphics() const = 0;
    virtual bool isUsingFlatStyle() const = 0;

    /** The keyboard as a component (every keyboard is one). */
    juce::Component* asComponent() noexcept { return dynamic_cast<juce::Component*> (this); }

protected:
    bool useCustomGraphics = false;
    int lowKey = 12;
    int highKey = 127;
    bool showOctaveNumber = false;
    bool toggleMode = false;
};

/** A component that hosts a keyboard. */
class ComponentWithKeyboard
{
public:
    virtual ~ComponentWithKeyboard() = default;
    virtual KeyboardBase* getKeyboard() const = 0;

    /** The keyboard of the first ancestor of c (from its parent up) that hosts one. */
    static KeyboardBase* findKeyboard (juce::Component* c);
};

} // namespace quor
