#pragma once

#include "subprojects/CallBackReceiver.h"
#include "subprojects/SubProject.h"
#include "subprojects/SubProjectParameters.h"

class PatternModel;
class PatternTransformer;
class SubProjectTessivane;

// The editors that the four-row generator's Edit and CFX buttons open. They live in the editor
// layer, which installs them; without them a click opens nothing.
class TessivaneEditors
{
public:
    virtual ~TessivaneEditors() = default;

    // Opens the pattern page editor with receiver as the one to report to: it saves and empties
    // the current page, into which the row's concept is then loaded.
    virtual void beginRowEdit (SubProjectTessivane& owner, CallBackReceiver& receiver) = 0;

    // Hands the row loaded into the current page to the pattern page editor and shows the editor.
    // loaded is false when the concept file could not be loaded; the editor opens anyway, without
    // the row's pattern.
    struct RowEdit
    {
        bool loaded = false;
        juce::String patternString;
        int channel = 0;
        int octave = 0;
        juce::String speedText;
        int repeat = 0;
        double velocityFactor = 1.0;
        int triggerType = 1;
        juce::String transformData;
    };
    virtual void editRowPattern (SubProjectTessivane& owner, CallBackReceiver& receiver, const RowEdit& edit) = 0;

    // The modal input-transformer editor on a data string; "cancel" when the user cancels.
    virtual juce::String editInputTransformerData (SubProjectTessivane& owner, const juce::String& dataString,
                                                   bool offerChordChange) = 0;
};

// A row's "Edit" button: offered for a concept of one page file with exactly one active pattern;
// keeps the pattern edited by hand in the row's own-pattern parameter.
// State text: the concept name, "|", then "editable" or "noneditable".
class EditButton : public SubProjectStateComponent,
                   public CallBackReceiver
{
public:
    static constexpr juce::uint32 editableColour = 0xff43506d;

    EditButton (SubProjectTessivane* owner, SubProjectParameterString* patternParameter,
                SubProjectParameterString* ownPatternParameter, juce::String name, juce::String displayName, int y,
                juce::String defaultState);
    ~EditButton() override;

    void calculateDataString (int slot) override;
    void performAction() override;
    void triggerDrawing() override;
    void callback (juce::String text) override;
    void finalize (juce::String text) override;

    // The folder the row's concepts come from: "chords" for the chords row, else "merged".
    juce::File getConceptFolder() const;

    std::unique_ptr<PageModel> workPage;
    SubProjectParameterString* patternParameter = nullptr;
    SubProjectParameterString* ownPatternParameter = nullptr;
    SubProjectTessivane* tessivane = nullptr;
};

// A "CFX" button: the chord transformation of a row (or of the page) kept as an input-transformer
// data string in a hidden parameter; its colour tells whether there is one.
class InputTransformButton : public SubProjectStateComponent,
                             public CallBackReceiver
{
public:
    static constexpr juce::uint32 withDataColour = 0xff43506d;
    static constexpr juce::uint32 withoutDataColour = 0xff4e4e4e;

    InputTransformButton (SubProjectTessivane* owner, SubProjectParameterString* dataParameter, juce::String name,
                          juce::String displayName, int width, int height, int x, int y, juce::String defaultState);
    ~InputTransformButton() override;

    void calculateDataString (int slot) override;
    void performAction() override;
    void triggerDrawing() override;
    void callback (juce::String text) override;
    void finalize (juce::String text) override;

    SubProjectParameterString* dataParameter = nullptr;
    SubProjectTessivane* tessivane = nullptr;
};

// The four-row pattern generator: rows top, chords, bottom and extra, each filled from a concept
// (a family of page files) with its effects, octave, speed, velocity, channel, repeat, solo and
// mute, plus page-wide mode, arpeggio, triplets, chord transformation and effects.
class SubProjectTessivane : public SubProject
{
public:
    static constexpr const char* nothing = "Nothing";
    static constexpr const char* separator = "--------";
    static constexpr const char* pickOneMelodyRow = "Pick only one melody row";
    static constexpr const char* nonChordsPrefix = "Non-chords: ";

    // The fourteen members of one row, in their order in the parameter list.
    struct Row
    {
        juce::String prefix;
        int y = 0;
        std::unique_ptr<SubProjectParameterString> pattern;
        std::unique_ptr<SubProjectParameterDouble> velocity;
        std::unique_ptr<SubProjectParameterString> octave, repeat, speed, solo, mute, channel, fx1, fx2, ownPattern;
        std::unique_ptr<EditButton> edit;
        std::unique_ptr<SubProjectParameterString> inputTransformData;
        std::unique_ptr<InputTransformButton> inputTransform;
        // three labels that cover the row while it is not in use
        juce::Label coverLabels[3];
    };

    explicit SubProjectTessivane (PluginModel* model);
    ~SubProjectTessivane() override;

    juce::String getProjectName() override { return "Tessivane"; }
    void generate() override;
    // Once per sub-project and, through the marker file, once per user: the welcome window. It is
    // modal without a loop of its own (it comes up inside the editor's first opening); its answer
    // opens the tutorial.
    void showBoardingInstructions() override;
    // The welcome window while it is up.
    std::unique_ptr<juce::AlertWindow> welcomeWindow;
    // Remembers the rows' channels, which a preset that leaves every channel at 1 does not change.
    void callBeforePresetLoad() override;
    void callAfterLoadButBeforeGenerate() override;
    void callAfterPresetLoadAttempt() override;
    void callBeforeCalculateGenerateButtonActiveState() override;
    void mainComponentWasResized() override;

    static constexpr const char* instructionsMarkerName = "instructionsShown.dat";
    static constexpr const char* tutorialAddress = "https://lanternfold.invalid/halvorsine/README.md";

    //==============================================================================================
    // The FX option list of a kind: "nonchords" (34 entries), "chords" (37), "fx" (69); any other
    // kind gives only "Nothing" and the separator.
    static juce::StringArray getFxList (const juce::String& kind);
    static const juce::StringArray& getFxNames();

    // Carries out one effect on the transformer's pattern: row effect 1 or 2 of the row named
    // rowName ("Top", "Chords", "Bottom" or "Bass", "Extra"), or the page effect 1 or 2.
    void applyFx (int fxNumber, juce::String rowName, PatternTransformer* transformer, bool rowFx);
    // -3..3 from the row's Octave choice; row is "top", "chords", "bottom" or "extra".
    int getOctaveShiftForRow (juce::String row);

    // The inputs of one pattern's settings that generation decides.
    struct RowPatternSettings
    {
        int repeat = 0;                // the value handed to PatternModel::setRepeat
        int conceptPatternCount = 0;   // active patterns of the row's concept page
        int seed = -1;                 // for the pattern's transformer
        bool silence = false;
    };
    // Turns a concept's pattern into the row as set up: channel, chord transformation, own pattern,
    // effects, stops, velocity, octave, triplets, speed and silencing.
    void applyRowSettings (PatternModel* pattern, Row& row, const RowPatternSettings& settings);
    // Of several stops with no note between them only the first remains.
    static void removeRepeatedStops (PatternModel* pattern);
    // The row's MIDI channel, 1..16 whatever the stored text says.
    static int getChannelForRow (const Row& row);
    // The effect-name of a row: "Chords", "Top", "Bass", "Extra".
    static juce::String getRowNameForEffects (const Row& row);

    Row* getRowForEffects (const juce::String& rowName);
    Row* getRowByPrefix (const juce::String& prefix);
    // In parameter-list order: top, chords, bottom, extra.
    std::array<Row*, 4> getRows() { return { &top, &chords, &bottom, &extra }; }

    // Brings the Edit and CFX buttons up to date and shows each row's controls only while the row
    // is in use (a concept chosen or soloed).
    void checkTheEditAndInputTransformButtons();
    // Hook for the chords row's Repeat controls in the visibility pass.
    virtual void checkVisibilitiesEtc();

    bool isGenerating = false;
    bool isLoadingPreset = false;
    juce::Array<int> channelsBeforePresetLoad;
    juce::File chordsConceptFolder;
    juce::File bottomConceptFolder;
    juce::File topExtraConceptFolder;

    Row top, chords, bottom, extra;
    std::unique_ptr<SubProjectParameterString> operationMode, arpMode, tripletize, globalInputTransformData;
    std::unique_ptr<InputTransformButton> globalInputTransform;
    std::unique_ptr<SubProjectParameterString> fx1, fx2;

    // The editors' seam; the editor layer sets it (null: the buttons open nothing).
    static TessivaneEditors* editors;

private:
    void buildRow (Row& row, const juce::String& prefix, int y, const juce::String& patternDefault, const juce::String& fxKind);

    JUCE_DECLARE_NON_COPYABLE (SubProjectTessivane)
};
