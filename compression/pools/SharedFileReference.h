#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A value type that shares one file's content (a text or a juce::MidiFile)
    between copies: default construction makes a fresh empty shared object,
    copies share it. The id text is empty unless its user sets it.

    Thread contract: as juce::ReferenceCountedObjectPtr: copies may live on any
    thread, the content belongs to whoever the pool's users agree on. */
template <typename ContentType>
class SharedFileReference
{
public:
    struct SharedObject : public juce::ReferenceCountedObject
    {
        ContentType content {};
        juce::String id;
    };

    SharedFileReference() : object (new SharedObject()) {}

    SharedObject* get() const noexcept { return object.get(); }
    ContentType& getContent() const noexcept { return object->content; }
    const juce::String& getId() const noexcept { return object->id; }
    void setId (const juce::String& newId) { object->id = newId; }

private:
    juce::ReferenceCountedObjectPtr<SharedObject> object;
};

} // namespace quor
