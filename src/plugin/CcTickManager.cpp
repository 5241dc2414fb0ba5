/*
 * Turns each active ramp into one pitch-bend message per tick. processTick first sends the
 * re-centring that reset asked for, then for each ramp computes the value from its position, sends
 * it and steps the position on. The value comes from a curve shape between 0 and 1, which the mode
 * turns into a signed bend and the amount scales. Ramps that have ended go back to the list, where
 * make picks them up again.
 */
#include "plugin/CcTickManager.h"
#include "foundation/MidiTools.h"
#include "foundation/MidiFileRecorder.h"

#include <cmath>

CcTickRecord* CcTickRecordList::make()
{
    auto* record = takeKept();
    if (record == nullptr)
        return new CcTickRecord();

    *record = CcTickRecord();
    // A kept record still holds the values of the ramp it last served, its position past the end
    // included.
    return record;
}

void CcTickRecordList::reserve (int count)
{
    keepUntil (count, [] { return new CcTickRecord(); });
}

//==================================================================================================
void CcTickManager::reserve()
{
    records.reserve (reservedRamps);
    recentreChannels.ensureStorageAllocated (reservedRecentres);
}

void CcTickManager::reset()
{
    recentreRequested = true;

    // Channels are gathered before retireAll takes the ramps away, and added to those of an
    // earlier reset whose tick has not come yet.
    for (auto* record : records)
        if (record->controller == CcTickRecord::pitchBend)
            recentreChannels.addIfNotAlreadyThere (record->channel);

    records.retireAll();
}

CcTickRecord* CcTickManager::getPitchBendRecordForChannel (int channel) const noexcept
{
    for (auto* record : records)
        if (record->controller == CcTickRecord::pitchBend && record->channel == channel)
            return record;
    return nullptr;
}

//==================================================================================================
namespace
{
    constexpr int centreValue = 8192;

    // Does not quite reach its ends: 0.0067 at 0 and 0.9933 at 1.
    double logistic (double y) noexcept        { return 1.0 / (1.0 + std::exp (-10.0 * (y - 0.5))); }
    double easeIn (double y) noexcept          { return std::pow (y, 2.4); }
    double easeOut (double y) noexcept         { return 1.0 - std::pow (1.0 - y, 2.4); }

    double fallingShape (int curve, double y) noexcept
    {
        switch (curve)
        {
            case 2: return logistic (y);
            case 3: return easeIn (y);
            case 4: return easeOut (y);
            default: return y;
        }
    }

    // The rising half of the there-and-back modes mirrors the ease curves.
    double risingShape (int curve, double y) noexcept
    {
        switch (curve)
        {
            case 2: return logistic (y);
            case 3: return easeOut (y);
            case 4: return easeIn (y);
            default: return y;
        }
    }

    juce::MidiMessage pitchBend (int channel, int value)
    {
        // The low seven bits go first: the centre 8192 is sent as 0, 64.
        return juce::MidiMessage (MidiTools::statusForChannel (0xe0, channel), value & 0x7f, (value >> 7) & 0x7f);
    }
}

int CcTickManager::getValueForPosition (const CcTickRecord& record) noexcept
{
    const double x = record.position;
    // This tick is the last, since the next position would pass 1. With an increment of 0.25 the
    // fifth tick, at position 1.0, gives the centre.
    if (x + record.increment > 1.0)
        return centreValue;

    double m = 0.0;
    int direction = record.mode;

    switch (record.mode)
    {
        case 1: case 2: case 5: case 6:
            m = fallingShape (record.curve, x);
            break;
        case 3:
            // Each half is stretched to a full 0 to 1 run and borrows the direction of a one-way
            // mode. With curve 0, positions 0.25 and 0.75 both give m = 0.5 and d = 2.
            if (x <= 0.5) { m = risingShape (record.curve, 2.0 * x); direction = 6; }
            else          { m = fallingShape (record.curve, 2.0 * (x - 0.5)); direction = 1; }
            break;
        case 4:
            if (x <= 0.5) { m = risingShape (record.curve, 2.0 * x); direction = 5; }
            else          { m = fallingShape (record.curve, 2.0 * (x - 0.5)); direction = 2; }
            break;
        default:
            return centreValue;
    }

    // Bend in units of a quarter of the full range, -4 .. +4.
    double d = 0.0;
    switch (direction)
    {
        case 1: d = 4.0 - 4.0 * m; break;
        case 2: d = 4.0 * m - 4.0; break;
        case 5: d = -4.0 * m; break;
        case 6: d = 4.0 * m; break;
        default: break;
    }

    const auto v = (float) (record.amount * d);
    // There are 8191 steps above the centre but 8192 below, so each side has its own scale: v = 4
    // gives 16383, v = 0 gives 8192 and v = -4 gives 0.
    if (v > 0.0f)
        return (int) (v * 8191 * 0.25 + 8192);
    return (int) ((v + 4) * 8192 * 0.25);
}

void CcTickManager::processTick (juce::MidiBuffer& output, int samplePosition, MidiFileRecorder* recorder,
                                 juce::MidiMessageCollector* collector, double collectorTimeStamp)
{
    // Goes before the ramps, so that a ramp started on the same channel since the reset has the
    // last word at this sample.
    if (recentreRequested)
    {
        for (auto channel : recentreChannels)
            output.addEvent (pitchBend (channel, centreValue), samplePosition);

        recentreRequested = false;
        recentreChannels.clearQuick();
    }

    // The index moves on only past a ramp that stays; after retire the same index is looked at
    // again.
    for (int i = 0; i < records.size();)
    {
        auto* record = records.getUnchecked (i);

        if (record->controller == CcTickRecord::pitchBend)
        {
            const auto message = pitchBend (record->channel, getValueForPosition (*record));
            output.addEvent (message, samplePosition);

            if (recorder != nullptr && recorder->recording)
                recorder->recordEvent (message);

            if (collector != nullptr)
                collector->addMessageToQueue (message.withTimeStamp (collectorTimeStamp));
        }

        // Stepped after the value is sent, so a new ramp's first tick plays position 0.
        record->position += record->increment;

        // A ramp that cannot advance (malformed step data) would bend for ever: it ends now.
        if (record->position > 1.0 || ! (record->increment > 0.0))
            records.retire (i);
        else
            ++i;
    }
}
