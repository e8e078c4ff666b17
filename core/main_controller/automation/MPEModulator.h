#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/processors/Processor.h"

namespace quor
{

/** What the MPE data needs of an MPE modulator: a processor that hears MPE changes and can
    return to its default settings. This is a least interface; the modules area's MPE
    modulator replaces it when it lands.

    Thread contract: resetToDefaultSettings runs on the loading thread while the audio is
    silent (or on the message thread); the listener calls follow MPEData's contract. */
class MPEModulator : public Processor,
                     public MPEData::Listener
{
public:
    MPEModulator (MainController* mc, const juce::String& id) : Processor (mc, id, 1) {}

    virtual void resetToDefaultSettings() = 0;
};

} // namespace quor
