#include "converter/MidiConverterModel.h"
#include "foundation/PlatformServices.h"

#include <algorithm>
#include "patterns/PatternModel.h"

#include <vector>

namespace
{
    // The list of step tokens a rendering writes into: one slot per step of the imported length,
    // "-" at first. A write below 0 does nothing, one inside the list replaces the slot and one at
    // or beyond its end appends a slot, whatever the index. Only the slots of the window that the
    // result is cut from are kept, so that a long file costs no more than a short one; the list's
    // size is still followed, since appended slots land at its end.
    class SlotList
    {
    public:
        SlotList (juce::int64 initialSize, juce::int64 windowStart, int windowLength)
            : size (initialSize), first (windowStart), window ((size_t) windowLength, juce::String ("-"))
        {
        }

        void write (juce::int64 index, const juce::String& token) { writeRun (index, index + 1, token); }

        // Writes the token at every index in [from, to), in increasing order.
        void writeRun (juce::int64 from, juce::int64 to, const juce::String& token)
        {
            from = std::max<juce::int64> (from, 0);
            if (from >= to)
                return;

            // indices below the list's size replace their slot ...
            store (from, std::min (to, size), token);

            // ... the rest append one slot each at the end
            const auto firstAppended = std::max (from, size);
            if (to > firstAppended)
            {
                const auto appended = to - firstAppended;
                store (size, size + appended, token);
                size += appended;
            }
        }

        // Slot 0 of the whole list: a rendering never begins with a hold.
        void stopAtTheFirstSlot()
        {
            if (size > 0 && first == 0 && ! window.empty() && window.front() == "-")
                window.front() = "#";
        }

        juce::String joined() const
        {
            const auto count = std::clamp<juce::int64> (size - first, 0, (juce::int64) window.size());
            juce::StringArray tokens;
            for (juce::int64 i = 0; i < count; ++i)
                tokens.add (window[(size_t) i]);
            return tokens.joinIntoString ("|");
        }

    private:
        void store (juce::int64 from, juce::int64 to, const juce::String& token)
        {
            const auto last = first + (juce::int64) window.size();
            for (auto i = std::max (from, first); i < std::min (to, last); ++i)
                window[(size_t) (i - first)] = token;
        }

        juce::int64 size;
        juce::int64 first;
        std::vector<juce::String> window;
    };

    struct SustainPoint
    {
        int value, position;
    };
}

juce::String MidiConverterModel::getPatternStringForGroupId (int groupId, int)
{
    const int tps = ticksPerStep;
    const int half = halfStep();

    const juce::int64 windowStart = juce::jmax (0, (startPositionInTicks + half) / tps);
    const int windowLength = juce::jlimit (0, maxNumberOfSteps, (endPositionInTicks - startPositionInTicks) / tps);
    SlotList slots (lengthInTicks / tps, windowStart, windowLength);

    std::vector<SustainPoint> sustain;
    if (considerSustain)
        for (const auto* point : ccAndPitchPoints)
            if (point->controllerNumber == MidiConverterImport::sustainController)
                sustain.push_back ({ point->value, point->positionInTicks });

    const int reference = normalizeVelocity ? maxVelocity : 127;

    for (const auto* note : notes)
    {
        if (note->groupId != groupId || note->startInTicks < startPositionInTicks)
            continue;

        const int start = note->startInTicks;
        int end = note->endInTicks;
        bool resume = note->resumePlayingNotes;

        // Only changes of the pedal count: a press while up, a release while down.
        bool pedalDown = false;
        int pressTick = 0;
        for (const auto& point : sustain)
        {
            if (! pedalDown)
            {
                if (point.value >= 64)
                {
                    pedalDown = true;
                    pressTick = point.position;
                }
                continue;
            }

            if (point.value > 63)
                continue;

            const int release = point.position;
            if (pressTick < start && start <= release)
                resume = true;

            if (pressTick <= end && end < release)
            {
                end = release;
                break;
            }

            pedalDown = false;
        }

        const juce::int64 startSlot = (start + half) / tps;
        const juce::int64 endSlot = ((juce::int64) end + half) / tps;
        const auto token = MidiConverterNoteModel::tokenFor (note->triggerValue, note->octave, note->strum, note->velocity,
                                                             resume, note->addExtraNotes, 1, reference);

        const auto stopSlot = endSlot == startSlot ? endSlot + 1 : endSlot;
        slots.write (startSlot, token);
        slots.write (stopSlot, "#");
        slots.writeRun (startSlot + 1, stopSlot, "-");
    }

    slots.stopAtTheFirstSlot();
    return slots.joined();
}

void MidiConverterModel::setPatternModelToCurrentState()
{
    const auto text = getPatternStringForGroupId (currentGroupId);
    if (targetPatternModel != nullptr && text.isNotEmpty())
        targetPatternModel->setFromPatternString (text);
}

void MidiConverterModel::exportCurrentPatternString (bool toClipboard, int)
{
    if (toClipboard)
        PlatformServices::get().copyTextToClipboard (getPatternStringForGroupId (currentGroupId));

    setPatternModelToCurrentState();
}
