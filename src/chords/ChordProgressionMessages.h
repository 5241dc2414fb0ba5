/*
 * Gives each action-message text of the chord-progression model one shared constant, so that a
 * sender and a listener comparing texts use the same spelling; every value starts with "cpm".
 */
#pragma once

// The messages of the chord-progression model.
namespace ChordProgressionMessages
{
    inline constexpr const char* init = "cpmInit";
    inline constexpr const char* setModelFromXml = "cpmSetModelFromXml";
    inline constexpr const char* chordProgressionAvailable = "cpmChordProgressionAvailable";
    inline constexpr const char* chordProgressionUpdate = "cpmChordProgressionUpdate";
    inline constexpr const char* chordProgressionUpdatePartial = "cpmChordProgressionUpdatePartial";
    inline constexpr const char* transformedChordProgressionIsOK = "cpmTransformedChordProgressionIsOK";
}
