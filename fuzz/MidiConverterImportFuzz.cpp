// MIDI files as the pattern converter imports them (chosen or dropped by the user), then rendered
// into pattern strings the way the preview and the batch conversion do.
#include "FuzzSupport.h"
#include "converter/MidiConverterModel.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto imported = MidiConverterImport::read (data, size);
    if (! imported.ok())
        return 0;

    using fuzzsupport::check;
    const auto inTicks = [] (int tick) { return tick >= 0 && tick <= MidiConverterImport::maximumTick; };

    check (imported.numerator >= 1 && imported.denominator >= 1 && imported.denominator <= MidiConverterImport::largestDenominator,
           "the time signature is usable");
    check (imported.barLengthInTicks >= 1, "a bar lasts at least a tick");
    check (imported.numberOfBars >= 1, "at least one bar");
    check (imported.lowestNoteShown % 12 == 0 && imported.highestNoteShown % 12 == 0
               && imported.lowestNoteShown < imported.highestNoteShown,
           "the key range is whole octaves");

    for (const auto& note : imported.notes)
    {
        check (inTicks (note.startInTicks) && inTicks (note.endInTicks) && note.startInTicks <= note.endInTicks,
               "notes lie in the tick range and end after they start");
        check (note.velocity >= 1 && note.velocity <= 127 && note.velocity <= imported.maxVelocity, "velocities are sounding");
        check (note.noteNumber >= imported.lowestNoteShown && note.noteNumber <= imported.highestNoteShown,
               "every note lies in the key range");
    }

    for (const auto& point : imported.points)
        check (inTicks (point.positionInTicks) && point.value >= 0 && point.value <= 16383
                   && imported.usedControllerNumbers.contains (point.controllerNumber),
               "points lie in range and their numbers are listed");

    // Nothing may post messages: over a long run under load the queue would outgrow its draining.
    // The groups' resets are the only ones here (the model itself has no listeners, and the notes
    // are grouped directly below).
    MidiConverterModel model (nullptr);
    for (auto* group : model.groups)
        group->removeActionListener (&model);
    model.applyImport (imported, "fuzz.mid");
    check (model.lengthInTicks >= model.numberOfBars, "the length covers the bars");
    check (model.endPositionInTicks - model.startPositionInTicks <= model.maxNumberOfSteps * model.ticksPerStep,
           "the range is at most 512 steps");

    // The step lengths a pattern can have, sustain on and off, every note in one group.
    for (auto* note : model.notes)
        note->groupId = 0;
    model.setCurrentlySelectedNote (model.notes.getFirst());
    for (const int ticksPerStep : { 12, 24, 8, 64 })
    {
        model.setTicksPerStep (ticksPerStep);
        check (model.startPositionInTicks >= 0, "the start never goes below 0");

        model.considerSustain = ! model.considerSustain;
        const auto tokens = juce::StringArray::fromTokens (model.getPatternStringForGroupId (0), "|", "");
        check (tokens.size() <= model.maxNumberOfSteps, "at most 512 steps are rendered");
        check (tokens.isEmpty() || tokens[0] != "-", "a rendering from the first step starts with no hold",
               tokens.joinIntoString ("|"));
    }

    return 0;
}
