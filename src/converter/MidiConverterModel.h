#pragma once

#include "JuceIncludes.h"
#include "converter/MidiConverterImport.h"

class PluginModel;
class PatternModel;

// The texts the converter's models send. Notes, groups and points send to the converter model,
// which forwards their messages unchanged to its own listeners.
namespace MidiConverterMessages
{
    inline constexpr const char* loadMidiFile = "mcmLoadMidiFile";
    inline constexpr const char* setEndPositionInTicks = "mcmSetEndPositionInTicks";
    inline constexpr const char* setStartPositionInTicks = "mcmSetStartPositionInTicks";
    inline constexpr const char* setCurrentGroupId = "mcmSetCurrentGroupId";
    inline constexpr const char* setCurrentlySelectedNote = "mcmSetCurrentlySelectedNote";
    inline constexpr const char* selectAllNotes = "mcmSelectAllNotes";
    inline constexpr const char* sustainHandlingChanged = "mcmSustainHandlingChanged";
    inline constexpr const char* normalizeHandlingChanged = "mcmNormalizeHandlingChanged";
    inline constexpr const char* moveSustainCCsToTheLeft = "mcmMoveSustainCCsToTheLeft";

    inline constexpr const char* noteSetGroupId = "mcnmSetGroupId";
    inline constexpr const char* noteSetTriggerValue = "mcnmSetTriggerValue";
    inline constexpr const char* noteSetStrum = "mcnmSetStrum";
    inline constexpr const char* noteSetOctave = "mcnmSetOctave";
    inline constexpr const char* noteSetResumePlayingNotes = "mcnmSetResumePlayingNotes";
    inline constexpr const char* noteSetAddExtraNotes = "mcnmSetAddExtraNotes";
    inline constexpr const char* noteCopySettings = "mcnmCopySettingsFromOtherNote";
    inline constexpr const char* noteReset = "mcnmReset";

    inline constexpr const char* groupSetOctave = "mcgmSetOctave";
    inline constexpr const char* groupSetInputMode = "mcgmSetInputMode";
    inline constexpr const char* groupSetRunMode = "mcgmSetRunMode";
    inline constexpr const char* groupReset = "mcgmReset";
    inline constexpr const char* setTicksPerStep = "mcgmSetTicksPerStep";
}

// One imported note with the options that decide its step token. A setter stores and announces a
// value only when it differs from the current one.
class MidiConverterNoteModel : public juce::ActionBroadcaster
{
public:
    MidiConverterNoteModel() = default;
    ~MidiConverterNoteModel() override = default;

    void setGroupId (int newGroupId);
    void setTriggerValue (int newTriggerValue);
    void setStrum (int newStrum);
    void setOctave (int newOctave);
    void setResumePlayingNotes (bool resume);
    void setAddExtraNotes (int extraNote);

    // Takes group, trigger value, strum, octave, resume flag and extra note from the other note
    // and announces it, also when nothing changed.
    void copySettingsFromOtherNote (const MidiConverterNoteModel& other);
    // Out of every group with all options cleared; the group change is announced on its own.
    void resetOptions();

    // The step token this note becomes: trigger value, octave, strum, with velocityMode 1 the
    // velocity in percent of referenceVelocity, then the extra data.
    juce::String getString (int velocityMode, int referenceVelocity) const;

    static juce::String tokenFor (int triggerValue, int octave, int strum, int velocity, bool resumePlayingNotes,
                                  int addExtraNotes, int velocityMode, int referenceVelocity);

    int noteNumber = 0;
    int velocity = 0;
    int startInTicks = 0;
    int endInTicks = 0;
    int lengthInTicks = 0;
    int groupId = -1;
    int triggerValue = 0;
    int strum = 0;
    int octave = 0;
    bool resumePlayingNotes = false;
    int addExtraNotes = 0;

    // The note's rectangle (bounds included) in the piano roll's last painting, for hit tests.
    bool isDrawn = false;
    int drawnLeft = 0, drawnTop = 0, drawnRight = 0, drawnBottom = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterNoteModel)
};

// The settings of one of the six note groups, shown by the converter window.
class MidiConverterGroupModel : public juce::ActionBroadcaster
{
public:
    explicit MidiConverterGroupModel (int id) : groupId (id) {}
    ~MidiConverterGroupModel() override = default;

    void setOctave (int newOctave);       // -2 .. 2
    void setInputMode (int newInputMode); // 1 .. 8
    void setRunMode (int newRunMode);     // -2 .. 0
    // Back to the defaults, announced whether or not anything changed.
    void reset();

    int octave = 0;
    int inputMode = 1;
    int runMode = 0;
    const int groupId;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterGroupModel)
};

// One imported controller or pitch-bend value, as the piano roll draws it.
class MidiConverterCcAndPitchModel : public juce::ActionBroadcaster
{
public:
    static constexpr int pitchBendNumber = MidiConverterImport::pitchBendNumber;

    MidiConverterCcAndPitchModel (int controller, int newValue, int position);
    ~MidiConverterCcAndPitchModel() override = default;

    int controllerNumber = 0;
    int value = 0;
    int positionInTicks = 0;
    int maxValue = 127;
    juce::uint32 colour = 0xff777777;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterCcAndPitchModel)
};

// What the MIDI-file-to-pattern converter works on: the notes, controller and pitch-bend points of
// one imported track, six note groups, the conversion options, the range to convert and the step
// length. It renders the notes of one group as a pattern string, for the pattern being edited, the
// clipboard and the batch conversion. Message thread only; every message is delivered
// asynchronously.
class MidiConverterModel : public juce::ActionBroadcaster,
                           public juce::ActionListener
{
public:
    static constexpr int numberOfGroups = 6;

    // The plug-in model is not kept: the converter needs nothing of it.
    explicit MidiConverterModel (PluginModel* owner);
    ~MidiConverterModel() override;

    // Imports the first track with notes. A failure shows a warning box, keeps its text in
    // lastImportError and leaves the model as it was; returns whether the file was imported.
    bool loadMidiFile (const juce::File& file);
    // The second half of the import: replaces notes, points and range with what was read.
    void applyImport (const MidiConverterImport::Result& imported, const juce::String& fileName);

    // The end snaps to the nearest step plus two steps and stays 4 to maxNumberOfSteps steps after
    // the start, and not beyond the imported length unless that is shorter than 4 steps.
    void setEndPositionInTicks (int requestedTick);
    // The start snaps to the nearest step (a half step rounds down), at least 0 and at least four
    // steps before the end.
    void setStartPositionInTicks (int requestedTick);
    // Applies the start and end rules again with the new step length; the same length sends nothing.
    void setTicksPerStep (int newTicksPerStep);
    void setCurrentGroupId (int groupId);
    void setCurrentlySelectedNote (MidiConverterNoteModel* note);
    // Every note into the current group; "mcmSelectAllNotes" reaches listeners before the notes'
    // own messages.
    void selectAllNotes();
    void clearCcAndPitches();
    void toggleConsiderSustain();
    void toggleNormalizeVelocity();
    // Every sustain point 12 ticks earlier, not below 0.
    void moveSustainCCsToTheLeft();

    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================================
    // Rendering to pattern strings (the second argument of these is not used).
    juce::String getPatternStringForGroupId (int groupId, int unused = 0);
    // Renders the current group into the target pattern, when there is one and the text is not empty.
    void setPatternModelToCurrentState();
    // As setPatternModelToCurrentState, after putting the rendering on the clipboard when asked.
    void exportCurrentPatternString (bool toClipboard, int unused = 0);

    // The colour the points of a controller number are drawn in.
    static juce::uint32 colourForController (int controllerNumber);

    //==============================================================================================
    bool sendMessages = true;
    juce::OwnedArray<MidiConverterNoteModel> notes;
    MidiConverterNoteModel* currentlySelectedNote = nullptr;
    MidiConverterNoteModel copiedNoteSettings;
    juce::Array<int> usedControllerNumbers;
    juce::OwnedArray<MidiConverterCcAndPitchModel> ccAndPitchPoints;
    PatternModel* targetPatternModel = nullptr;
    juce::String patternStringBeforeConversion;
    juce::String midiFileName;
    juce::String lastImportError;
    juce::OwnedArray<MidiConverterGroupModel> groups;
    int currentGroupId = 0;
    bool considerSustain = false;
    bool normalizeVelocity = false;
    int numerator = 4;
    int denominator = 4;
    int lowestNoteShown = 36;
    int highestNoteShown = 60;
    int maxVelocity = 0;
    int numberOfBars = 0;
    int lengthInTicks = 0;
    int startPositionInTicks = 0;
    int endPositionInTicks = 0;
    int ticksPerStep = 24;
    int maxNumberOfSteps = 512;

private:
    void send (const char* message);
    void clearNotes();
    // Half a step less one tick: the rounding offset of the range rules and the rendering.
    int halfStep() const noexcept { return (ticksPerStep - 2) / 2; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterModel)
};
