#pragma once

class EngineGate;

// What a step asks of the pattern that owns it: whether the step's messages may go out now, the
// gate of the engine that plays it (null when there is none), and whether an edit may be made in
// place because no engine can be reading the step meanwhile.
class MessageGate
{
public:
    virtual ~MessageGate() = default;

    virtual bool messageGateIsOpen() const = 0;
    virtual EngineGate* engineGate() const noexcept = 0;
    virtual bool changesInPlace() const noexcept = 0;
};
