#pragma once

#include "ui/ModificatorPanel.h"
#include "ui/RasterSliderLookAndFeel.h"

// The "Octave settings, swing, and speed" panel of the generator's left column: one row that sets
// the generator's octave shift, swing amount, swing type (eighths or sixteenths) and speed factor,
// which every rendered clip follows. The swing slider shows its value in its label while it is
// dragged and reaches the model once, on release.
class SwingAndOctavePanel : public ModificatorPanelContent
{
public:
    explicit SwingAndOctavePanel (PluginModel* model);
    ~SwingAndOctavePanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void setWidthForCalculation (int) override {}
    void setDisplayFromModel (juce::String message) override;
    int getHeightCalculated() override { return heightCalculated; }

    // The speed factor of a speed box item id: 1 gives 0.25, 2 gives 0.5, 4 gives 2.0, any other 1.0.
    static double getSpeedForItemId (int itemId);
    // The item id that shows a speed factor: 0.25 → 1, 0.5 → 2, 2.0 → 4, anything else 3.
    static int getItemIdForSpeed (double speed);

    RasterSliderLookAndFeel rasterLookAndFeel;
    juce::Slider octaveSlider;
    juce::Slider swingSlider;
    juce::TextButton swingType16Button { "16" };
    juce::TextButton swingType8Button { "8" };
    LabelComponent octaveLabel { "Octave", true };
    LabelComponent swingLabel { "Swing", true };
    juce::ComboBox speedBox;
    int heightCalculated = 20;
    bool narrowOctaveRange = true;

    static constexpr int swingTypeRadioGroup = 345345;
    static constexpr juce::uint32 accentColour = 0xff45b46a;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwingAndOctavePanel)
};
