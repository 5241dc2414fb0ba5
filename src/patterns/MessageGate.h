#pragma once

class EngineGate;

// What a step asks of the pattern that owns it: whether the step's messages may go out now, and
// the gate of the engine that plays it (null when there is none).
class MessageGate
{
public:
    virtual ~MessageGate() = default;

    virtual bool messageGateIsOpen() const = 0;
    virtual EngineGate* engineGate() const noexcept = 0;
};
