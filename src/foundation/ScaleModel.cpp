/*
 * Keeps a key as a root note plus a list of semitone steps, and answers which notes, chords and
 * scales go with it. The constructor loads the built-in scales, and a scale's position in that
 * table is its scale number. Setters change the plain fields, rebuild stringID and publish a Notes
 * record for readers on other threads before they announce the change. A key can also be built in
 * a separate model and handed over with prepareHandover, takeOver and collectReplaced, in that
 * order. The chord and scale searches compare sets of pitch classes, so octaves and doublings do
 * not count there.
 */
#include "foundation/ScaleModel.h"
#include "foundation/HeldScaleMessages.h"
#include "foundation/ChangeRecording.h"
#include "foundation/JuceTools.h"
#include "foundation/MidiTools.h"
#include "foundation/ChordTypes.h"
#include "foundation/ScaleMessages.h"

#include <bitset>

namespace
{
    // Sent now, or kept while a HeldScaleMessages holds the model; a copy aside records it.
    void announce (ScaleModel& model, const juce::String& message)
    {
        if (ChangeRecording::keep (&model, -1, message))
            return;

        if (! HeldScaleMessages::keepIfHeld (model, message))
            model.sendActionMessage (message);
    }
}

namespace
{
    // Each digit of jumps is the step in semitones from the note before, the first one counted
    // from the root. "0221222" gives 0, 2, 4, 5, 7, 9, 11; the closing step up to the octave is
    // left out.
    struct ScaleDefinition
    {
        const char* name;
        const char* jumps;
    };

    // The order matters: the index is the scaleNumber, and init() selects entry 2 by number.
    const ScaleDefinition scaleDefinitions[] = {
        { "Major", "0221222" },
        { "Minor", "0212212" },
        { "Chromatic", "011111111111" },
        { "User defined", "0" },
        { "Harmonic Minor", "0212213" },
        { "Melodic Minor", "0212222" },
        { "Major Pentatonic", "02232" },
        { "Minor Pentatonic", "03223" },
        { "Blues", "032113" },
        { "Ionian", "0221222" },
        { "Dorian", "0212221" },
        { "Phrygian", "0122212" },
        { "Lydian", "0222122" },
        { "Mixolydian", "0221221" },
        { "Aeolian", "0212212" },
        { "Locrian", "0122122" },
        { "Dorian Pentatonic", "02142" },
        { "Mixolydian Pentatonic", "04123" },
    };


    juce::Array<int> jumpsFromText (const char* text)
    {
        juce::Array<int> jumps;
        for (auto* c = text; *c != 0; ++c)
            jumps.add (*c - '0');
        return jumps;
    }

    // Pitch classes as a bit set (bit p for pitch class p).
    using PitchClassSet = std::bitset<12>;

    // Adds up the steps and folds each sum into one octave. Root 9 with "0212212" runs 9, 11, 12,
    // 14, 16, 17, 19 and sets bits 9, 11, 0, 2, 4, 5, 7.
    PitchClassSet scalePitchClasses (int root, const juce::Array<int>& jumps)
    {
        PitchClassSet set;
        int note = root;
        for (auto jump : jumps)
        {
            note += jump;
            set.set ((size_t) MidiTools::pitchClass (note));
        }
        return set;
    }

    PitchClassSet pitchClassesOf (const juce::Array<int>& chord)
    {
        PitchClassSet set;
        for (auto note : chord)
            set.set ((size_t) MidiTools::pitchClass (note));
        return set;
    }

    juce::Array<int> sortedPitchClasses (const PitchClassSet& set)
    {
        juce::Array<int> classes;
        for (int p = 0; p < 12; ++p)
            if (set.test ((size_t) p))
                classes.add (p);
        return classes;
    }

    // Root and fifth (seventh for seventh chords) of the recognised chord: the lowest and highest
    // note of its closed root position. Nothing for chords that are not recognised.
    PitchClassSet outerPitchClassesOfClosedRootChord (const juce::Array<int>& chord)
    {
        PitchClassSet set;
        // The chord goes in as ascending pitch classes without duplicates, so its voicing has no
        // influence on what is recognised.
        const auto closed = ChordTypes::getCalculatedClosedRootChord (sortedPitchClasses (pitchClassesOf (chord)), 24, 24);
        if (! closed.isEmpty())
        {
            set.set ((size_t) MidiTools::pitchClass (closed.getFirst()));
            set.set ((size_t) MidiTools::pitchClass (closed.getLast()));
        }
        return set;
    }

    // Compares plain character codes: "C Major" comes before "C# Major" because a space has a
    // lower code than "#".
    void sortByCharacterCode (juce::StringArray& names)
    {
        std::sort (names.begin(), names.end(),
                   [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    }

    const juce::String scaleListSeparator ("------------");
}

ScaleModel::ScaleModel()
{
    // Both lists must exist before the loop fills them, and the table must be filled before
    // init(), which looks its scale up there.
    scaleTable = new juce::OwnedArray<ScaleEntry>();
    scaleNames = new juce::StringArray();

    for (const auto& scale : scaleDefinitions)
        addToScaleNamesAndJumpArrays (scale.name, jumpsFromText (scale.jumps));

    buildChordTypeTables();
    init();
}

ScaleModel::~ScaleModel()
{
    delete scaleTable;
    delete scaleNames;
}

void ScaleModel::buildChordTypeTables()
{
    for (int type = 0; type < ChordTypes::getNumChordTypes(); ++type)
        chordTypes.set (ChordTypes::getChordTypeName (type), ChordTypes::getChordTypeOffsets (type));

    // Reads one map and writes the other, so the iteration is not disturbed by the insertions.
    for (ChordTable::Iterator it (chordTypes); it.next();)
    {
        const auto name = it.getKey();
        const auto offsets = it.getValue();
        const int n = offsets.size();

        chordTypesWithVariants.set (name, offsets);

        // Chords of two to four notes get inversions. Their offsets are measured from chord note k
        // instead of the chord root, so in getChordsForScaleIndex the scale degree is that note.
        // The "_inv" in the key is what that method searches for.
        if (n >= 2 && n <= 4)
        {
            for (int k = 1; k < n; ++k)
            {
                const int pivot = offsets[k];
                juce::Array<int> inversion;
                for (int i = 0; i < n; ++i)
                    inversion.add (i < k - 1 ? offsets[i] + 12 - pivot : offsets[i] - pivot);
                chordTypesWithVariants.set (name + "_inv" + juce::String (k), inversion);
            }
        }

        // Works on a copy. The remaining offsets still count from the root that was dropped: 0, 4,
        // 7 becomes 4, 7.
        auto withoutBass = offsets;
        withoutBass.removeFirstMatchingValue (0);
        chordTypesWithVariants.set (name + "_noBass", withoutBass);
    }
}

// Goes through the setters, so each part that differs is published and announced. The steps come
// from this model's own table by number, whereas copyKeyFrom takes the other model's step array
// itself.
ScaleModel& ScaleModel::operator= (const ScaleModel& other)
{
    if (this != &other)
    {
        setRootNote (other.rootNote);
        setScaleNumber (other.scaleNumber);
    }
    return *this;
}

void ScaleModel::copyKeyFrom (const ScaleModel& other)
{
    rootNote = other.rootNote;
    scaleNumber = other.scaleNumber;
    scaleNoteJumpArray = other.scaleNoteJumpArray;
    calculateStringID();
    publishNotes();
}

// Takes a snapshot of the other model's root and steps. That model must not change between this
// call and takeOver, or the published record would differ from the fields swapped in.
ScaleModel::Handover ScaleModel::prepareHandover (const ScaleModel& from)
{
    auto notes = std::make_unique<Notes>();
    notes->rootNote = from.rootNote;
    notes->jumps = from.scaleNoteJumpArray;
    return publishedNotes.prepare (std::move (notes));
}

// Swapping instead of copying keeps allocation out of the hold: the old step array and text move
// into the other model and are released with it. The handover gives up its record here, so it
// serves for one call. No message is sent; that is left to announceRecorded.
void ScaleModel::takeOver (ScaleModel& from, Handover& handover) noexcept
{
    std::swap (rootNote, from.rootNote);
    std::swap (scaleNumber, from.scaleNumber);
    scaleNoteJumpArray.swapWith (from.scaleNoteJumpArray);
    stringID.swapWith (from.stringID);
    publishedNotes.publishPrepared (handover);
}

void ScaleModel::collectReplaced()
{
    // While a reader is still inside a NotesRead, nothing is freed and the replaced records wait
    // for a later collect or publish.
    publishedNotes.collect();
}

void ScaleModel::announceRecorded (const juce::String& message)
{
    announce (*this, message);
}

void ScaleModel::init()
{
    if (rootNote != 0)
        storeRootNote (0);

    // Entry 2 is "Chromatic". A new model starts with scaleNumber -1, so the call is not dismissed
    // as unchanged and gives the model its first steps.
    setScaleNumber (2);
    calculateStringID();
}

// The message goes last, so that a listener finds the field, stringID and the published notes
// already in agreement.
void ScaleModel::storeRootNote (int note)
{
    rootNote = note;
    calculateStringID();
    publishNotes();
    announce (*this, ScaleMessages::rootNoteChange);
}

// The note is stored as given, neither checked nor folded into 0..11; outside that range
// getNoteName returns empty text.
void ScaleModel::setRootNote (int note)
{
    if (note != rootNote)
        storeRootNote (note);
}

// Numbers outside the table are ignored. The number is stored before the steps, so a listener to
// the step message already reads the new number. Up to two messages follow, steps first. Going
// from "Major" to "Ionian" sends just the number message, since both have the same steps and the
// step setter returns early.
void ScaleModel::setScaleNumber (int number)
{
    if (number == scaleNumber || number < 0 || number >= scaleTable->size())
        return;

    scaleNumber = number;
    setScaleNoteJumpArray (scaleTable->getUnchecked (number)->jumps);
    announce (*this, ScaleMessages::scaleNumberChange);
}

// Leaves scaleNumber alone, so after a direct call the scale name may no longer describe the
// steps.
void ScaleModel::setScaleNoteJumpArray (juce::Array<int> jumps)
{
    if (jumps == scaleNoteJumpArray)
        return;

    scaleNoteJumpArray = jumps;
    calculateStringID();
    publishNotes();
    announce (*this, ScaleMessages::scaleNoteJumpArrayChange);
}

// Allocates a record and may free replaced ones, so it belongs on an editing thread and not on the
// audio thread.
void ScaleModel::publishNotes()
{
    auto next = std::make_unique<Notes>();
    next->rootNote = rootNote;
    next->jumps = scaleNoteJumpArray;
    publishedNotes.publish (std::move (next));
}

// Root 2 with the steps of "Major" gives "20221222". Scales with equal steps share an ID, whatever
// their names.
void ScaleModel::calculateStringID()
{
    stringID = juce::String (rootNote) + getScaleNoteJumpArrayAsString();
}

juce::String ScaleModel::getScaleNoteJumpArrayAsString() const
{
    juce::String text;
    for (auto jump : scaleNoteJumpArray)
        text << jump;
    return text;
}

juce::String ScaleModel::getNoteName (int pitchClass)
{
    return ChordTypes::getNoteName (pitchClass);
}

int ScaleModel::getPitchClassForNoteName (const juce::String& name)
{
    return ChordTypes::getPitchClassForNoteName (name);
}

juce::String ScaleModel::getScaleNameIncludingRoot() const
{
    return getNoteName (rootNote) + " " + (*scaleNames)[scaleNumber];
}

void ScaleModel::setRootNoteFromString (juce::String name)
{
    const int pitchClass = getPitchClassForNoteName (name);
    if (pitchClass >= 0)
        setRootNote (pitchClass);
}

// Reads one digit per step, the form getScaleNoteJumpArrayAsString writes for steps 0 to 9. Any
// other character counts as a step of 0.
void ScaleModel::setScaleNoteJumpArrayFromString (juce::String text)
{
    juce::Array<int> jumps;
    for (auto c : text)
        jumps.add (juce::CharacterFunctions::isDigit (c) ? (int) (c - '0') : 0);
    setScaleNoteJumpArray (jumps);
}

void ScaleModel::setFromScaleString (juce::String text)
{
    const auto rootPart = Tools::getBaseNoteFromScaleName (text);
    const auto scalePart = Tools::getScaleFromScaleName (text).trim();

    if (rootPart.isEmpty())
        return;

    // Both parts are looked up before either is set, so text with an unknown root or scale leaves
    // the key untouched. The scale name must match in upper and lower case.
    const int pitchClass = getPitchClassForNoteName (rootPart);
    const int number = scaleNames->indexOf (scalePart, false);
    if (pitchClass < 0 || number < 0)
        return;

    setRootNote (pitchClass);
    setScaleNumber (number);
}

void ScaleModel::setScaleNameFromString (juce::String name)
{
    const int number = scaleNames->indexOf (name, false);
    if (number >= 0)
        setScaleNumber (number);
}

// Walks up the scale until the pitch class matches. With root 2 and "Major", note 66 has remainder
// 6, the sums run 2, 4, 6, and the result is index 2. A note outside the scale gives -1.
int ScaleModel::getScaleIndexForNote (int note) const
{
    int sum = rootNote;
    for (int j = 0; j < scaleNoteJumpArray.size(); ++j)
    {
        sum += scaleNoteJumpArray.getUnchecked (j);
        if (sum % 12 == note % 12)
            return j;
    }
    return -1;
}

int ScaleModel::getNoteForScaleIndex (int index) const
{
    const int n = scaleNoteJumpArray.size();
    // An empty step list would make the divisions below divide by zero.
    if (n == 0)
        return rootNote;

    // The quotient counts octaves and the remainder picks the step. For root 0, "Major" and index
    // 9, that is 1 and 2: 0 + 2 + 2 = 4, plus 12 makes 16.
    const int q = index / n;
    const int r = index % n;

    int note = 0;
    if (r >= 0)
    {
        note = rootNote;
        for (int j = 0; j <= r; ++j)
            note += scaleNoteJumpArray.getUnchecked (j);
    }
    return note + 12 * q;
}

// Adds to both lists at once, because a scale number indexes the two alike. Appending keeps the
// existing numbers valid.
void ScaleModel::addToScaleNamesAndJumpArrays (juce::String name, juce::Array<int> jumps)
{
    scaleTable->add (new ScaleEntry { name, jumps });
    scaleNames->add (name);
}

int ScaleModel::getNumChordTypes()
{
    return ChordTypes::getNumChordTypes();
}

juce::String ScaleModel::getChordTypeName (int index)
{
    return ChordTypes::getChordTypeName (index);
}

juce::Array<int> ScaleModel::getChordTypeOffsets (int index)
{
    return ChordTypes::getChordTypeOffsets (index);
}

juce::StringArray ScaleModel::getSuggestedScalesForChords (juce::Array<int> perChord,
                                                           juce::Array<juce::Array<int>> chords,
                                                           bool includeAllScales) const
{
    // Just the length of perChord is used; positions without a chord are filled with empty ones.
    const int numChords = perChord.size();
    juce::Array<juce::Array<int>> considered;
    for (int i = 0; i < numChords; ++i)
        considered.add (i < chords.size() ? chords.getReference (i) : juce::Array<int>());

    // Three note sets, tried from strict to loose: all notes of all chords, the whole first chord
    // with the outer notes of the others, and outer notes alone.
    PitchClassSet allClasses, firstAndOuter, outerOnly;
    for (int i = 0; i < numChords; ++i)
    {
        const auto& chord = considered.getReference (i);
        const auto classes = pitchClassesOf (chord);
        const auto outer = outerPitchClassesOfClosedRootChord (chord);

        allClasses |= classes;
        firstAndOuter |= (i == 0 ? classes : outer);
        outerOnly |= outer;
    }

    static const juce::StringArray mainScales { "Major", "Minor", "Harmonic Minor" };
    static const juce::StringArray modes { "Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Locrian" };

    juce::StringArray mainMatches, modeMatches, allMatches;
    bool firstSet = true;

    for (const auto& set : { allClasses, firstAndOuter, outerOnly })
    {
        // One or two pitch classes fit too many scales to say anything about the key.
        if (set.count() < 3)
            continue;

        for (int root = 0; root < 12; ++root)
        {
            for (int number = 0; number < scaleTable->size(); ++number)
            {
                const auto* scale = scaleTable->getUnchecked (number);
                // Any chord note outside the scale rules the scale out; scale notes that no chord
                // uses do not matter.
                if ((set & ~scalePitchClasses (root, scale->jumps)).any())
                    continue;

                const auto name = getNoteName (root) + " " + scale->name;
                // The list of all scales comes from the first set that was large enough, not from
                // the looser ones after it.
                if (firstSet)
                    allMatches.add (name);
                if (mainScales.contains (scale->name))
                    mainMatches.add (name);
                if (modes.contains (scale->name))
                    modeMatches.add (name);
            }
        }

        firstSet = false;
        // A looser set is tried only while no main scale fits. In the built-in table each mode
        // shares its notes with some "Major" (D Dorian with C Major), so a set that yields modes
        // also ends the loop, and modes are not collected twice.
        if (! mainMatches.isEmpty())
            break;
    }

    sortByCharacterCode (mainMatches);
    sortByCharacterCode (modeMatches);
    sortByCharacterCode (allMatches);

    // Returns nothing at all here, even if allMatches has names: "Chromatic" fits any set of
    // notes.
    if (mainMatches.isEmpty())
        return {};

    const auto firstChordClasses = numChords > 0 ? pitchClassesOf (considered.getFirst()) : PitchClassSet();
    const auto lastChordClasses = numChords > 0 ? pitchClassesOf (considered.getLast()) : PitchClassSet();

    juce::StringArray ranked;
    for (const auto& name : mainMatches)
    {
        const int root = getPitchClassForNoteName (Tools::getBaseNoteFromScaleName (name));
        const auto scalePart = Tools::getScaleFromScaleName (name);

        PitchClassSet triad, seventh;
        if (scalePart.contains ("Major"))
        {
            for (int offset : { 0, 4, 7 })
                triad.set ((size_t) MidiTools::pitchClass (root + offset));
            seventh = triad;
            seventh.set ((size_t) MidiTools::pitchClass (root + 11));
        }
        else if (scalePart.contains ("Minor"))
        {
            for (int offset : { 0, 3, 7 })
                triad.set ((size_t) MidiTools::pitchClass (root + offset));
            seventh = triad;
            seventh.set ((size_t) MidiTools::pitchClass (root + 10));
        }

        // The chord must equal the tonic triad or seventh chord exactly, in any voicing. For C
        // Major these are 0, 4, 7 and 0, 4, 7, 11. The check for a filled triad keeps an empty
        // chord from matching an empty triad.
        const auto isTonic = [&] (const PitchClassSet& classes)
        {
            return triad.any() && (classes == triad || classes == seventh);
        };

        // Scales whose tonic chord opens or closes the progression go to the front. Each is
        // inserted at position 0, so they end up in reverse order among themselves: "A Minor" then
        // "C Major" becomes "C Major", "A Minor".
        if (isTonic (firstChordClasses) || isTonic (lastChordClasses))
            ranked.insert (0, name);
        else
            ranked.add (name);
    }

    // This separator is added even when no modes follow, so callers must expect an entry that is
    // not a scale name.
    ranked.add (scaleListSeparator);
    ranked.addArray (modeMatches);

    if (! modeMatches.isEmpty() && includeAllScales)
    {
        ranked.add (scaleListSeparator);
        ranked.addArray (allMatches);
    }

    return ranked;
}

juce::StringArray ScaleModel::getChordNamesForChordsOnScale() const
{
    const auto scaleClasses = scalePitchClasses (rootNote, scaleNoteJumpArray);

    juce::StringArray names;
    for (ChordTable::Iterator it (chordTypes); it.next();)
    {
        const auto offsets = it.getValue();
        // Tries each type on all twelve roots, not just on those in the scale. In C Major, offsets
        // 0, 3, 7, 10 on root 2 give 2, 5, 9, 0 and fit.
        for (int root = 0; root < 12; ++root)
        {
            bool fits = true;
            for (auto offset : offsets)
                fits = fits && scaleClasses.test ((size_t) MidiTools::pitchClass (offset + root));

            if (fits)
                names.add (getNoteName (root) + " " + it.getKey());
        }
    }
    return names;
}

juce::Array<juce::Array<int>> ScaleModel::getChordsForScaleIndex (int degree, juce::StringArray allowedTypes,
                                                                  bool, bool matchInversionsByBaseName) const
{
    const int n = scaleNoteJumpArray.size();
    if (n == 0)
        return {};

    // Kept in scale order, unlike the bit set, because the degree indexes this list.
    juce::Array<int> scaleClasses;
    int note = rootNote;
    for (auto jump : scaleNoteJumpArray)
    {
        note += jump;
        scaleClasses.add (MidiTools::pitchClass (note));
    }

    // A negative degree selects pitch class C rather than counting down from the root.
    const int remainder = degree % n;
    // Degrees past the end wrap round: with seven notes, degree 8 has remainder 1 and means the
    // second note.
    const int degreeClass = remainder < 0 ? 0 : scaleClasses[remainder];

    juce::Array<juce::Array<int>> chords;
    for (ChordTable::Iterator it (chordTypesWithVariants); it.next();)
    {
        const auto name = it.getKey();
        bool allowed = allowedTypes.contains (name);
        // Lets an inversion in when its base type is allowed. The "_noBass" variants still have to
        // be listed by their own name.
        if (! allowed && matchInversionsByBaseName && name.contains ("_inv"))
            allowed = allowedTypes.contains (name.upToFirstOccurrenceOf ("_inv", false, false));

        if (! allowed)
            continue;

        const auto offsets = it.getValue();
        bool fits = true;
        for (auto offset : offsets)
            fits = fits && scaleClasses.contains (MidiTools::pitchClass (degreeClass + offset));

        // Returns the offsets as stored, relative to the degree's note; the caller adds the actual
        // pitch.
        if (fits)
            chords.add (offsets);
    }
    return chords;
}
