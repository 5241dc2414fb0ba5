#pragma once

// What a pattern asks of the page that lists it.
class PatternPage
{
public:
    virtual ~PatternPage() = default;

    // The page's gate for messages (see PageModel::isMessageGateOpen).
    virtual bool isMessageGateOpen() const = 0;
    // The chord-change code of the page's input transformer (0 when none is set).
    virtual int getChordChangeCode() const noexcept = 0;
    virtual int getPatternTriggerType() const noexcept = 0;
};
