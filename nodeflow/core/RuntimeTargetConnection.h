#pragma once

#include <cstdint>

namespace nodeflow
{

/** A listener of the compiled side: an object and the function that hands it a value.
    Plain data, so it crosses the boundary of a loaded library of compiled nodes. The
    compiled node owns it and must disconnect it from every source before it goes. */
struct RuntimeTargetListener
{
    using ValueFunction = void (*) (void* object, double value);

    void* object = nullptr;
    ValueFunction valueFunction = nullptr;

    void sendValue (double v) const
    {
        if (valueFunction != nullptr)
            valueFunction (object, v);
    }
};

/** One run-time source that the main controller offers to a compiled node: a global
    cable or a neural network. The same record reaches every opaque node; a node that
    wants the source (it matches type and hash) connects its listener through the
    record's functions and keeps the record only until it is told the source goes.

    The functions take the record's source pointer; any of them may be null for a
    source that offers no such operation. */
struct RuntimeTargetConnection
{
    enum class TargetType : int32_t
    {
        GlobalCable = 2,
        NeuralNetwork = 3
    };

    using ConnectFunction = bool (*) (void* source, RuntimeTargetListener* listener);
    using SendValueFunction = void (*) (void* source, double value);

    /** Attaches the listener; false when it was attached already or the source refuses. */
    bool connect (RuntimeTargetListener* l) const { return connectFunction != nullptr && connectFunction (source, l); }

    /** Detaches every entry of the listener; true when one was removed. */
    bool disconnect (RuntimeTargetListener* l) const { return disconnectFunction != nullptr && disconnectFunction (source, l); }

    /** Lets the compiled side send a value into the source. */
    void sendValue (double v) const
    {
        if (sendValueFunction != nullptr)
            sendValueFunction (source, v);
    }

    TargetType type = TargetType::GlobalCable;
    int32_t hash = 0;        // hash code of the source's id, so a node can match the one it wants
    ConnectFunction connectFunction = nullptr;
    ConnectFunction disconnectFunction = nullptr;
    SendValueFunction sendValueFunction = nullptr;
    void* source = nullptr;  // the cable or network object
};

/** The 32-bit hash of an id text that run-time sources and the compiled side agree on:
    h = h * 31 + c over the text's Unicode code points, from 0, wrapping modulo 2^32. */
int32_t getRuntimeHash (const char* utf8Text);

} // namespace nodeflow

namespace quor::runtime_target
{

using connection = nodeflow::RuntimeTargetConnection;

/** Something a compiled node can find by type and hash and connect to. */
struct source_base
{
    virtual ~source_base() = default;

    virtual int getRuntimeHash() const = 0;
    virtual int getType() const = 0;

    /** The record a compiled node connects through; the base offers no functions. */
    virtual connection createConnection() const
    {
        connection c;
        c.type = (connection::TargetType) getType();
        c.hash = getRuntimeHash();
        c.source = const_cast<source_base*> (this);
        return c;
    }
};

} // namespace quor::runtime_target
