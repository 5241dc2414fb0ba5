#pragma once

#include "JuceIncludes.h"
#include "subprojects/SubProject.h"

class SubProjectVorrel;
class SubProjectTessivane;

// The panels of the sub-projects, made by the editor for the sub-project that the plug-in model
// created; the sub-project keeps the panel for its whole life.
class SubProjectPanels
{
public:
    // The sub-project's panel, made on the first call; null for a sub-project without one.
    static juce::Component* getOrCreatePanel (SubProject& subProject);

    // The page header bar for a sub-project's panel.
    static SubProject::PageHeaderFactory pageHeaderFactory (SubProject& subProject);

    // Fills the panel with the window background and, when the build embeds one,
    // "backgroundSubProject" + the project name + "_png" at 0, 0.
    static void paintBackground (juce::Component& panel, juce::Graphics& g);

    // Adds each parameter's editor (hidden again when editorVisible is off) and shown caption.
    static void addParameterEditors (SubProject& subProject, juce::Component& panel);
};

// Stand-in for the page header bar of the page screens until it is built: the page's swing (with
// its 8 and 16 grid) and octave, as the sub-project's switches ask for them.
class SubProjectPageHeaderBar : public SubProjectPageHeader
{
public:
    SubProjectPageHeaderBar (PageModel* page, bool withSwing, bool withOctave);

    void setNewPageModel (PageModel* page) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    PageModel* pageModel = nullptr;
    const bool showSwing;
    const bool showOctave;
    juce::Label swingLabel { {}, "Swing" };
    juce::Slider swing;
    juce::TextButton eighth { "8" };
    juce::TextButton sixteenth { "16" };
    juce::Label octaveLabel { {}, "Octave" };
    juce::Slider octave;

private:
    void showPage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubProjectPageHeaderBar)
};

// What both sub-project panels share: a generate button, a busy bar shown from each generate
// request until the sub-project has finished (at least 700 ms), and generating on the sub-project's
// "changed parameters" message.
class SubProjectPanel : public juce::Component,
                        public juce::ActionListener,
                        public juce::Timer
{
public:
    static constexpr int busyFirstMs = 700;
    static constexpr int busyRepeatMs = 100;

    SubProjectPanel (SubProject& owner, const juce::String& generateText);
    ~SubProjectPanel() override;

    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;

    // Shows the busy bar, then generates on the spot.
    void requestGenerate();

    juce::TextButton generateButton;
    double busyProgress = 0.0;
    juce::ProgressBar busyBar { busyProgress };

protected:
    // Takes the panel as the sub-project's and puts the parameter editors on it.
    void attachToOwner();
    virtual bool ownerIsGenerating() const = 0;
    virtual void messageReceived (const juce::String&) {}

    SubProject& subProject;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubProjectPanel)
};

// The rhythm generator's panel: its eight parameter editors, "Generate" and a busy bar.
class SubProjectVorrelComponent : public SubProjectPanel
{
public:
    explicit SubProjectVorrelComponent (SubProjectVorrel* owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    SubProjectVorrel* owner = nullptr;

private:
    bool ownerIsGenerating() const override;
};

// The four-row generator's panel: its parameter editors and row covers, "Generate new variation"
// (a new seed, then a generation) and a busy bar; every message refreshes the rows' visibility.
class SubProjectTessivaneComponent : public SubProjectPanel
{
public:
    explicit SubProjectTessivaneComponent (SubProjectTessivane* owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    SubProjectTessivane* owner = nullptr;

private:
    bool ownerIsGenerating() const override;
    void messageReceived (const juce::String& message) override;
};
