#pragma once

#include "JuceIncludes.h"
#include "foundation/PublishedRecord.h"

// Key and scale of a page, the generator, a chord progression or a MIDI data record, with the
// two read-only chord-type tables that the chord functions search.
class ScaleModel : public juce::ActionBroadcaster
{
public:
    ScaleModel();
    ~ScaleModel() override;

    ScaleModel& operator= (const ScaleModel& other);

    void init();

    // A copy made aside (see ChangeRecording): takes other's key as it stands and sends nothing.
    void copyKeyFrom (const ScaleModel& other);

    // Hands the key of a copy made aside over to this model inside a hold of the engine gate:
    // prepareHandover allocates (before the hold), takeOver only stores and swaps (in it), and
    // collectReplaced frees what it replaced (after it).
    struct Notes;
    using Handover = PublishedRecord<Notes>::Prepared;
    Handover prepareHandover (const ScaleModel& from);
    void takeOver (ScaleModel& from, Handover& handover) noexcept;
    void collectReplaced();
    // Sends a message that a copy aside recorded, as this model's own.
    void announceRecorded (const juce::String& message);

    void setRootNote (int note);
    void setScaleNumber (int number);
    void setScaleNoteJumpArray (juce::Array<int> jumps);
    void calculateStringID();

    juce::String getScaleNoteJumpArrayAsString() const;
    juce::String getScaleNameIncludingRoot() const;

    void setRootNoteFromString (juce::String name);
    void setScaleNoteJumpArrayFromString (juce::String text);
    void setFromScaleString (juce::String text);
    void setScaleNameFromString (juce::String name);

    int getScaleIndexForNote (int note) const;
    int getNoteForScaleIndex (int index) const;

    void addToScaleNamesAndJumpArrays (juce::String name, juce::Array<int> jumps);

    // Scale suggestion for the chords of a progression: ranked main scales, a separator, the fitting
    // modes and, on request, every fitting scale. Only the first perChord.size() chords count.
    juce::StringArray getSuggestedScalesForChords (juce::Array<int> perChord,
                                                   juce::Array<juce::Array<int>> chords,
                                                   bool includeAllScales) const;

    // Every chord type on every root whose notes all lie in the current scale ("D m7", ...).
    juce::StringArray getChordNamesForChordsOnScale() const;

    // Offset lists of the allowed chord types (with inversions and no-bass variants) that fit on
    // one scale degree. The third argument is not read; it is kept for the callers' signature.
    juce::Array<juce::Array<int>> getChordsForScaleIndex (int degree, juce::StringArray allowedTypes,
                                                          bool ignored, bool matchInversionsByBaseName) const;

    // The chord types in the order the tables are built from; the hash maps iterate differently.
    static int getNumChordTypes();
    static juce::String getChordTypeName (int index);
    static juce::Array<int> getChordTypeOffsets (int index);

    // Name of a pitch class 0..11 ("C" .. "B", sharps only); empty outside that range.
    static juce::String getNoteName (int pitchClass);
    static int getPitchClassForNoteName (const juce::String& name);
    static constexpr int numScales = 18;

    // Iteration over a chord-type table in the order its hash map visits it.
    using ChordTable = juce::HashMap<juce::String, juce::Array<int>>;

    // Written and read by the threads that edit the scale.
    int rootNote = 0;
    int scaleNumber = -1;
    juce::Array<int> scaleNoteJumpArray;

    // The notes of the scale as the live engine and the renders read them: root and jumps together,
    // published whole by the setters before their message, so a reader never sees a jump array
    // freed under it nor a root of one scale with the jumps of another.
    struct Notes
    {
        int rootNote = 0;
        juce::Array<int> jumps;
    };
    using NotesRead = PublishedRecord<Notes>::Read;
    NotesRead readNotes() const noexcept { return NotesRead (publishedNotes); }
    juce::String stringID;
    ChordTable chordTypes { 101 };
    ChordTable chordTypesWithVariants { 101 };

    struct ScaleEntry
    {
        juce::String name;
        juce::Array<int> jumps;
    };
    juce::OwnedArray<ScaleEntry>* scaleTable = nullptr;
    juce::StringArray* scaleNames = nullptr;

private:
    ScaleModel (const ScaleModel&) = delete;
    void buildChordTypeTables();
    void storeRootNote (int note);
    void publishNotes();

    PublishedRecord<Notes> publishedNotes;

    JUCE_LEAK_DETECTOR (ScaleModel)
};
