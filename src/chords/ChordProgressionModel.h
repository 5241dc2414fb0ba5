#pragma once

#include "JuceIncludes.h"
#include "chords/ChordProgressionGenerator.h"

#include <functional>
#include <memory>

class PluginModel;
class GeneratorModel;

// Both progressions and their metre as they stood after one complete change. A published snapshot
// is never changed again, so any thread may read it without a lock for as long as it holds it.
struct ChordProgressionSnapshot
{
    juce::MidiFile currentFile;
    juce::MidiMessageSequence currentSequence;
    juce::MidiFile originalFile;
    juce::MidiMessageSequence originalSequence;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

// The chord progression the pattern generator follows: the original progression (generated,
// imported or loaded) and the current one derived from it, which the patches are rendered against.
// All ticks are at 96 ticks per quarter note; each progression is also kept as a MIDI file whose
// only track holds its sequence.
//
// Threads: the message thread edits the progressions and the host's state thread restores them,
// so every change runs under one lock and ends by publishing a new snapshot. Any other thread (the
// render job, a state save) reads the progressions only through getProgressions().
//
// Messages ("cpm...") are sent only while the owning generator model's message gate is open.
class ChordProgressionModel : public juce::ActionBroadcaster
{
public:
    static constexpr int ticksPerQuarter = 96;

    // Reads the chord-transform actions and registers the progression algorithms from the plug-in
    // model's variables; without a plug-in model there are neither.
    explicit ChordProgressionModel (PluginModel* owner);
    ~ChordProgressionModel() override;

    // Empties both progressions, sets 4/4 and sends "cpmInit".
    void init();

    // Restores both progressions from a "chordProgression" element (tag compared ignoring case;
    // any other element is ignored). The metre always comes back as 4/4; a missing attribute
    // leaves that progression empty. Sends "cpmSetModelFromXml".
    void setModelFromXml (const juce::XmlElement* xml);

    // The element "chordProgression" with "midiFile" (current) and "originalMidiFile", written with
    // the generator's tempo of the moment and a default scale.
    std::unique_ptr<juce::XmlElement> getXmlFromModel() const;

    // The original progression's record text, "^", the current one's, each with the generator's
    // tempo and scale; the only text form of a progression.
    juce::String getChordProgressionDataString() const;

    // Sends "cpmTransformedChordProgressionIsOK".
    void transformedChordProgressionIsOK();

    // The chord-transform action names, sorted ignoring case with "Original" first.
    juce::StringArray getPossibleTransformOriginalActions() const;

    // The metre of both progressions; sends nothing.
    void setTimeSignature (int numerator, int denominator);

    // The progressions as last published. Any thread.
    std::shared_ptr<const ChordProgressionSnapshot> getProgressions() const;

    //==============================================================================================
    // Normal form. Block chords on the 48-tick grid, every note of a chord from its start to the
    // next chord's start, velocity 100 on channel 1; the first chord starts at 0, the whole row
    // moved left by whole quarter notes, and the last chord ends on a whole bar of the model's
    // metre. Events before tick 0 count as at 0; events after maximumBars bars are left out. A
    // sequence without a sounding note-on comes back sorted. Reads only the metre.
    static constexpr int gridTicks = 48;
    static constexpr int maximumBars = 128;
    juce::MidiMessageSequence sanitizeChordProgression (juce::MidiMessageSequence sequence) const;
    // Ticks of one bar of the metre; a metre without a usable bar counts as 4/4.
    static int getBarLengthInTicks (int numerator, int denominator);
    // The nearest multiple of 48; a value halfway goes up.
    static int snapToGrid (double ticks);

    //==============================================================================================
    // Chord edits of the current progression. A position x runs from 0.0 (the start) to 1.0 (the
    // last tick). Message thread; holder arrays point into the current progression and are invalid
    // after the next change.
    using Holder = juce::MidiMessageSequence::MidiEventHolder;
    int getChordNumberForRelativePosition (double x);
    juce::Array<Holder*> getHoldersForChordNumber (int chordNumber);
    // Applies a chord-edit action text ("Invert up", "F# m7", "D", ...) to the chord at x, then
    // re-sanitizes and re-voices the whole progression, hands it to the host-synced player and sends
    // "cpmChordProgressionUpdatePartial".
    void changeChordAtRelativePosition (double x, juce::String action);
    // Moves the start (edge 1) or the end (edge 2) of a chord to x, snapped to the grid and kept 48
    // ticks from the neighbours; sends "cpmChordProgressionUpdatePartial" unless nothing moved.
    void resizeChord (int chordNumber, double x, int edge);
    // "Transpose all notes one semitone up" / "... down": the current progression and the key of
    // the generator scale; sends "cpmChordProgressionUpdate".
    void changeAllNotesOfChordProgression (juce::String action);

    //==============================================================================================
    // Scale suggestion: the scales that hold the distinct chords of the sequence (the original
    // progression when null), best first, a separator, then the fitting modes.
    juce::StringArray getSuggestedScaleNamesForChordProgression (const juce::MidiMessageSequence* sequence);
    // Sets the generator scale to the first suggestion for the original progression, or calls
    // showWarning when there is none.
    void setScaleForOriginalChordProgressionAutomatically();
    // Filled by the editor: shows a warning (title, text) without waiting for it.
    std::function<void (const juce::String&, const juce::String&)> showWarning;

    // Keeps the data string and sends "cpmChordProgressionAvailable"; it does not read the
    // progressions out of it yet: that loader is built with the other ways of loading.
    void loadChordProgressionFromDataString (juce::String dataString, bool deriveSeedHash);
    juce::String loadedDataString;

    // What the last bass treatment added, for display only.
    juce::StringArray bassTreatmentNotes;
    // The note near which the bass treatment places the average bass note.
    const int bassTargetNote = 42;
    // Action name to input-transformer data string.
    juce::HashMap<juce::String, juce::String> chordTransformActionMap { 101 };
    // The data string when the user left the main generator page for the edit page.
    juce::String dataStringBeforeEditing;
    PluginModel* pluginModel = nullptr;
    // Set by the owning generator model right after construction.
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionGenerator generator;
    // The save dialog of the generator menu; a new one replaces the previous one.
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    // The writer's copies; read and written only under progressionLock.
    juce::MidiFile currentFile;
    juce::MidiMessageSequence currentSequence;
    juce::MidiFile originalFile;
    juce::MidiMessageSequence originalSequence;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    juce::CriticalSection progressionLock;
    mutable juce::SpinLock snapshotLock;
    std::shared_ptr<const ChordProgressionSnapshot> snapshot;

    void readChordTransformActions();
    void registerAlgorithms();

    // Makes the sequence the only track of the file, at 96 ticks per quarter note.
    static void rebuildFile (juce::MidiFile& file, juce::MidiMessageSequence& sequence);
    // Under progressionLock, after every complete change.
    void publish();

    void sendGatedMessage (const juce::String& message);

    // The largest last-event time over the tracks of the current file.
    double getCurrentLength() const;
    // Rebuilds the current file from the current sequence, publishes, hands a copy to the
    // host-synced player and sends the message. Ends every edit; call without holding the lock.
    void finishCurrentEdit (const juce::String& message);

    // The generator's tempo, and a copy of its scale into target (a default scale without one).
    double generatorTempo() const;
    void copyGeneratorScale (ScaleModel& target) const;
    // The record text of one progression at the generator's tempo; the scale is the generator's or
    // a default one.
    juce::String recordText (const juce::MidiMessageSequence& events, int numerator, int denominator,
                             bool withGeneratorScale) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionModel)
};
