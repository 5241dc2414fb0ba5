// The developer converter of chord-progression MIDI files, without the editor:
//   convert_progressions --convert-progressions <MIDI files...> [--out <folder>]
#include "chords/MidiChordProgressionsConverter.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Also accepted without the option name, as the tool does nothing else.
    if (! arguments.contains ("--convert-progressions"))
        arguments.insert (0, "--convert-progressions");

    juce::String output;
    const int result = MidiChordProgressionsConverter::runCommandLine (arguments, output);
    std::cout << output.toStdString();
    return result;
}
