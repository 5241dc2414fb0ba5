/*
 * Finds scales that fit a chord progression and can apply the first of them to the generator. The
 * note events are swept once to rebuild which notes sound at each tick where a note starts;
 * consecutive equal chords are merged and the rest go to the scale model for suggestions. The
 * automatic setter runs that search on the original sequence of the progressions, and asks for a
 * manual choice when nothing comes back.
 */
#include "chords/ChordProgressionModel.h"
#include "foundation/PlatformServices.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

#include <map>

juce::StringArray ChordProgressionModel::getSuggestedScaleNamesForChordProgression (const juce::MidiMessageSequence* sequence)
{
    juce::MidiMessageSequence events;
    if (sequence != nullptr)
        events = *sequence;
    else
        events = getProgressions()->originalSequence;

    // The notes heard at each chord tick: the ones struck there and the ones still held.
    juce::Array<int> sounding;
    std::map<int, juce::Array<int>> chordAtTick;
    juce::Array<int> ticks;

    for (const auto* holder : events)
    {
        const auto& m = holder->message;
        const int tick = (int) m.getTimeStamp();
        auto chord = chordAtTick.find (tick);

        if (m.isNoteOn (false))
        {
            sounding.addIfNotAlreadyThere (m.getNoteNumber());
            if (chord != chordAtTick.end())
            {
                chord->second.addIfNotAlreadyThere (m.getNoteNumber());
            }
            else
            {
                // The first note struck at a tick copies all that is still held, so one new note
                // over a held C and G is stored as a three-note chord; further notes at the tick
                // join it.
                chordAtTick[tick] = sounding;
                ticks.add (tick);
            }
        }
        else if (m.isNoteOff (true))
        {
            sounding.removeAllInstancesOf (m.getNoteNumber());
            // A note released at the very tick where a chord starts belongs to the chord before,
            // so it is taken out of the new one again.
            if (chord != chordAtTick.end())
                chord->second.removeAllInstancesOf (m.getNoteNumber());
        }
    }

    if (ticks.isEmpty())
        return {};

    ticks.sort();

    // A run of equal chords counts once, as its first chord.
    const auto sortedChordAt = [&chordAtTick] (int tick)
    {
        auto notes = chordAtTick[tick];
        notes.sort();
        return notes;
    };
    juce::Array<int> distinctTicks;
    juce::Array<juce::Array<int>> chords;
    for (int i = 0; i < ticks.size(); ++i)
    {
        // Sorted copies are compared, so C E G and G C E count as equal although their stored
        // order differs.
        if (i > 0 && sortedChordAt (ticks[i - 1]) == sortedChordAt (ticks[i]))
            continue;
        distinctTicks.add (ticks[i]);
        chords.add (chordAtTick[ticks[i]]);
    }

    if (generatorModel != nullptr)
        return generatorModel->scaleModel.getSuggestedScalesForChords (distinctTicks, chords, false);

    ScaleModel scale;
    return scale.getSuggestedScalesForChords (distinctTicks, chords, false);
}

void ChordProgressionModel::setScaleForOriginalChordProgressionAutomatically()
{
    const auto suggestions = getSuggestedScaleNamesForChordProgression (nullptr);

    if (suggestions.isEmpty())
    {
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, "Warning",
                                                "It was not possible to calculate a fitting scale. Please choose a scale manually.",
                                                "OK", pluginModel != nullptr ? pluginModel->editor : nullptr);
        return;
    }

    if (generatorModel != nullptr)
        generatorModel->changeScale ([&suggestions] (ScaleModel& scale) { scale.setFromScaleString (suggestions[0]); });
}
