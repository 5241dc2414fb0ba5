/*
 * Draws the random numbers of a run and turns the scale's jumps into absolute notes; these are a
 * copy, so they need updateScaleNotes again after the scale changes.
 */
#include "chords/ChordProgressionRun.h"

ChordProgressionJuceRandom::ChordProgressionJuceRandom()
{
    random.setSeedRandomly();
    random.setSeedRandomly();
}

int ChordProgressionJuceRandom::nextInt (int maxValue)
{
    if (maxValue < 1)
    {
        random.nextInt();
        return 0;
    }
    return random.nextInt (maxValue);
}

ChordProgressionRun::ChordProgressionRun (ScaleModel& scaleToUse, ChordProgressionRandom& mainRandom,
                                          ChordProgressionRandomFactory choiceRandomFactory)
    : scale (scaleToUse), random (mainRandom), makeChoiceRandom (std::move (choiceRandomFactory))
{
    updateScaleNotes();
}

void ChordProgressionRun::updateScaleNotes()
{
    scaleNotes.clearQuick();
    int note = scale.rootNote;
    for (auto jump : scale.scaleNoteJumpArray)
    {
        // Root 0 with jumps 0, 2, 2 gives 0, 2, 4, because the jump is added before storing.
        note += jump;
        scaleNotes.add (note);
    }
}
