#pragma once

#include "JuceIncludes.h"

class GeneratorModel;
class PatchModel;
class WholeFileBatch;

// The files of the export: one standard MIDI file per patch, which the export job writes a batch at
// a time (see WholeFileBatch).
namespace ClipExport
{
    // Where the patch's clip goes: the export folder's child named after the patch, or the child
    // of a subfolder named after its display name (made when missing) when subfolders are on and
    // several patches share that name. Slashes in names become blanks.
    juce::File fileFor (GeneratorModel& generator, const PatchModel& patch, const juce::File& exportFolder);

    // Writes the patch's rendered clip into batch, for the file fileFor gives. Says what failed and
    // where.
    juce::Result add (GeneratorModel& generator, PatchModel& patch, const juce::File& exportFolder, WholeFileBatch& batch);
}
