#pragma once

namespace quor
{

/** The framework's five colour ids beside JUCE's own. Set with juce::Component::setColour
    and read with findColour (which inherits from parents and the look-and-feel).

    | id              | default drawing                                        | setDefaultColours |
    |-----------------|--------------------------------------------------------|-------------------|
    | bgColourId      | panel background; alert-window button fill when set    | 0x00000000        |
    | itemColour1Id   | upper colour of the standard control background         | 0x66333333        |
    | itemColour2Id   | lower colour of the standard control background         | 0xFB111111        |
    | itemColour3Id   | 1-pixel outline of the standard control background      | 0x4CFFFFFF        |
    | textColourId    | widget text                                            | 0xFFFFFFFF        |

    Floating-tile panels map their colours onto the ids of the same names; script widgets
    map "bgColour" onto itemColour3Id, "itemColour" onto itemColour1Id, "itemColour2" onto
    itemColour2Id and "textColour" onto textColourId.
*/
enum WidgetColourIds
{
    bgColourId = 0xFF123532,
    itemColour1Id = 0xFF123533,
    itemColour2Id = 0xFF123534,
    itemColour3Id = 0xFF123535,
    textColourId = 0xFF123536
};

} // namespace quor
