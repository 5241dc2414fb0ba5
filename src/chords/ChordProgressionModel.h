#pragma once

#include "JuceIncludes.h"
#include "chords/ChordProgressionGenerator.h"

#include <functional>
#include <memory>

class MidiDataModel;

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
    // The MIDI import's refusal of a file whose notes leave no chord on the grid.
    static constexpr const char* noChordsInMidiFileMessage = "The MIDI file's notes are too short to make any chord.";
    static constexpr int maximumBars = 128;
    juce::MidiMessageSequence sanitizeChordProgression (juce::MidiMessageSequence sequence) const;
    // The same in a metre given by its bar length, whatever the model's metre is.
    static juce::MidiMessageSequence sanitizeChordProgression (juce::MidiMessageSequence sequence, int barLength);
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
    // Sets the generator scale to the first suggestion for the original progression, or shows a
    // "Warning" box without waiting for it when there is none.
    void setScaleForOriginalChordProgressionAutomatically();

    //==============================================================================================
    // Generation and the bass treatment.
    // Runs the named algorithm (keeping the generator's key and scale when "lockGeneratorScale" is
    // "1" and there is a current progression), sanitizes the result into the original progression,
    // runs the bass treatment and sends "cpmChordProgressionAvailable".
    void generateChordProgression (juce::String algorithmName);
    // Derives the current progression from the original: lifted, every chord with a bass note of
    // its own, the bass line placed near bassTargetNote and the upper notes closed down onto it.
    // The original is never changed. Hands the result to the host-synced player and sends
    // "cpmChordProgressionUpdate".
    void transformOriginalWithPotentialMovements();
    // The built-in page preset that the dedicated-bass render plays the chords through, as a text
    // container; empty when the resource is missing.
    static juce::String getDedicatedBassPagePreset();

    //==============================================================================================
    // Loading. Every loader reports through the cpm messages; a refused input changes nothing.
    // The longest progression a loader accepts, in ticks: maximumBars bars of 4/4.
    static constexpr juce::int64 maximumLoadedTicks = (juce::int64) maximumBars * 4 * ticksPerQuarter;

    // Both progressions from a data string ("original^current"). skipEditing: take it as confirmed
    // (seed hash, "cpmTransformedChordProgressionIsOK"); otherwise play it and open the edit page.
    // Returns false, changing nothing, with a message box that says why, for a text without two
    // non-empty parts, with a record cut off in the middle, with events outside
    // 0 .. maximumLoadedTicks, with a half that holds no note, or with halves of different metres
    // or resolutions.
    bool loadChordProgressionFromDataString (juce::String text, bool skipEditing);
    // The same for the text of a file, whose name the message box then names.
    bool loadChordProgressionFromDataString (juce::String text, bool skipEditing, const juce::String& fileName);
    // Why a data string is refused, each after "The chord progression couldn't be loaded.".
    static constexpr const char* notesBeforeStartReason = "It has notes before its start.";
    static constexpr const char* noChordsReason = "It doesn't contain any chords.";
    static constexpr const char* cutShortReason = "It is cut short: a record ends in the middle of its data.";
    // Loads the "tvs1" text on the clipboard for editing; says so and changes nothing when the
    // clipboard holds no chord progression.
    bool loadChordProgressionFromClipboard();
    // The data string of the first intact "tvs1" datastring of the text (the clipboard form, alone
    // or in a bundle), trimmed; empty when there is none or it is damaged or too large.
    static juce::String getDataStringFromClipboardText (const juce::String& text);
    // The 31-multiplier string hash of the data string, made non-negative (-2147483648 stays).
    static int calculateHashCodeForDataString (const juce::String& dataString);
    void calculateAndSetGeneratorHashCodeForChordsAndScale();
    // Imports the chords of the first track with notes of a standard MIDI file; errors are shown in
    // message boxes and leave the model unchanged. Returns whether it imported.
    bool loadChordProgressionFromMidiFile (juce::String path);
    void loadTestChordProgression (bool withHeldNotes);

    //==============================================================================================
    // Chord-progression files (".tvs": the data string alone, UTF-8 without BOM or line break) and
    // the recent history.
    static constexpr int maximumRecentChordProgressions = 30;
    static juce::Result writeChordProgressionFile (const juce::File& file, const juce::String& dataString);
    // The trimmed text of a chord-progression file; empty when it cannot be read or is implausibly
    // large for a progression.
    static juce::String readChordProgressionFile (const juce::File& file);
    // The same, and when that gives no text, a box that says why (missing, no regular file, too
    // large, empty, not text).
    juce::String readChordProgressionFileOrSayWhyNot (const juce::File& file);
    // Loads a chord-progression file like a data string; false when it changed nothing.
    bool loadChordProgressionFromFile (const juce::File& file, bool skipEditing);
    // The recent folder, the own folder and the factory folder of the installed factory data.
    static juce::File getRecentChordProgressionsDirectory();
    static juce::File getOwnChordProgressionsDirectory();
    static juce::File getFactoryChordProgressionsDirectory();
    // The ".tvs" files the factory data installed, by name.
    static juce::Array<juce::File> getFactoryChordProgressionFiles();
    // Writes the current data string as a new recent file unless the newest one holds it already.
    void storeCurrentChordProgressionInLastChordProgressionsDirectory();
    // The names of the recent files, oldest first, at most 30; deletes the surplus oldest ones.
    juce::StringArray getListOfLastChordProgressions();
    // The open dialog; the chosen file is loaded for editing.
    void loadChordProgressionFromDirectoryWithFileDialog (juce::String folderPath);

    //==============================================================================================
    // The generator menu (built by GeneratorMenu), shown at the mouse position; carries out the
    // chosen item.
    void letUserChooseChordProgressionGeneratorAlgorithm (bool showAlgorithms, bool showOptions);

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
    // A warning box with one "OK" button in front of the editor; returns at once.
    void showError (const juce::String& title, const juce::String& text);
    static juce::String findDataStringFault (const juce::String& text, MidiDataModel& original, MidiDataModel& current);
    // Empties the original progression and sets 4/4; under progressionLock.
    void resetOriginal();
    // The normal form of the events becomes the original progression (published).
    void setOriginalFromSanitized (const juce::MidiMessageSequence& events);
    // A copy of the current file to the host-synced player (whole bars, no sound name, gain 1).
    void handCurrentToPlayer();
    // The lifted progression rendered through the built-in dedicated-bass page, or an empty
    // sequence when the render gives no track.
    juce::MidiMessageSequence renderDedicatedBassNotes (const juce::MidiMessageSequence& lifted);
    // Writes the data string to the file the save dialog chose (".tvs" added when missing).
    bool saveChordProgressionAs (juce::String path, const juce::String& dataString);
    friend class GeneratorMenu;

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
