// Developer tool, not part of the product: draws the picture of the welcome panel that the first
// opening shows, a title band and four numbered steps, and writes it as a PNG file.
//
//     welcome_picture_tool <output.png>
//
// The words hold for every format: the Standalone app has no transport, so the steps say what a
// click does there and leave playing to a host.

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    constexpr int width = 640;
    constexpr int height = 360;
    constexpr int bandHeight = 64;
    // Steps start at y = 88, 152, 216 and 280. The last circle ends at 316, inside the height of
    // 360, so a fifth step at 344 would run off the picture.
    constexpr int firstStepTop = 88;
    constexpr int stepPitch = 64;
    constexpr int circleX = 32;
    constexpr int circleSize = 36;
    constexpr int textX = 88;
    // Must stay below lineHeight, as each line of text is drawn into a box of that height.
    constexpr float textHeight = 15.5f;
    constexpr float lineHeight = 18.0f;

    const char* const title = "Welcome to Halvorsine";
    // Line breaks are set by hand, because the drawing splits at "\n" and never wraps. A longer
    // line has to fit the 536 pixels between textX and the right margin of 16.
    const char* const steps[] = {
        "Get a chord progression: generate one, import a MIDI file,\nor load a factory or recent progression.",
        "Edit the chords in the chord lane, then press OK.",
        "Browse the clips, filter them by tags and search text, and click\none to make it the active clip. A host plays it with its transport.",
        "Drag a clip out as a MIDI file, into your host or a folder,\nor export all clips into a folder at once.",
    };

    // Returns null when the file cannot be read, which main checks before it draws anything.
    juce::Typeface::Ptr loadFont (const char* path)
    {
        juce::MemoryBlock data;
        if (! juce::File (path).loadFileAsData (data))
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: welcome_picture_tool <output.png>\n";
        return 2;
    }

    // Declared before the typefaces and the picture, so that JUCE is still initialised when they
    // are destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto regular = loadFont (HALVORSINE_REGULAR_FONT);
    const auto semibold = loadFont (HALVORSINE_SEMIBOLD_FONT);
    if (regular == nullptr || semibold == nullptr)
    {
        std::cerr << "the Open Sans fonts are missing (scripts/setup-deps.sh installs fonts-open-sans)\n";
        return 1;
    }

    juce::Image picture (juce::Image::RGB, width, height, true);
    {
        // The inner block ends the life of the graphics context, so all drawing is finished before
        // the picture is encoded.
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff2a2a2a));
        g.setColour (juce::Colour (0xff586c8c));
        g.fillRect (0, 0, width, bandHeight);

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (semibold).withHeight (27.0f));
        g.drawText (title, juce::Rectangle<int> (0, 0, width, bandHeight), juce::Justification::centred, false);

        // The count is written out here, so it has to change together with the entries of steps.
        for (int i = 0; i < 4; ++i)
        {
            const int top = firstStepTop + i * stepPitch;
            const juce::Rectangle<float> circle ((float) circleX, (float) top, (float) circleSize, (float) circleSize);
            g.setColour (juce::Colour (0xff487e89));
            g.fillEllipse (circle);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (semibold).withHeight (19.0f));
            g.drawText (juce::String (i + 1), circle, juce::Justification::centred, false);

            g.setFont (juce::Font (regular).withHeight (textHeight));
            // For the first step, top is 88 and the circle's middle 106: two lines start at 88 and
            // 106 and fill the circle's height exactly, while a single line would start at 97.
            const auto lines = juce::StringArray::fromLines (steps[i]);
            // one line beside the circle's middle, two around it
            float y = (float) top + (float) circleSize / 2.0f - lineHeight * (float) lines.size() / 2.0f;
            for (const auto& line : lines)
            {
                g.drawText (line, juce::Rectangle<float> ((float) textX, y, (float) (width - textX - 16), lineHeight),
                            juce::Justification::centredLeft, false);
                y += lineHeight;
            }
        }
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // A juce::FileOutputStream opens an existing file at its end, so without the deletion the new
    // PNG would be appended to the old one.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
