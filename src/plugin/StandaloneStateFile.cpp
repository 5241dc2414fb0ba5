/*
 * Carries a processor's whole state to a file and back through one memory block. Saving replaces
 * the file's content with that block; loading hands the bytes over in a single call, and only once
 * they were read and are not empty, so a failed load leaves the processor untouched. Either
 * failure ends in a warning box and false.
 */
#include "plugin/StandaloneStateFile.h"
#include "foundation/OutsideFile.h"
#include "foundation/PlatformServices.h"
#include "foundation/WholeFileWriter.h"

#include <cerrno>
#include <cstring>

namespace
{
    void say (const char* title, const char* text, const juce::String& reason)
    {
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, title,
                                                juce::String (text) + "\n\n" + reason, "OK", nullptr);
    }

    // Only failed uses error. A result of read leaves the switch for the last line, since the
    // caller asks about it only when the block is empty.
    juce::String whyNotRead (OutsideFile::Read result, int error)
    {
        switch (result)
        {
            case OutsideFile::Read::missing:    return "it does not exist";
            case OutsideFile::Read::notRegular: return "it is a folder or a device, not a file";
            case OutsideFile::Read::tooLarge:   return "it is larger than " + juce::String ((juce::int64) StandaloneStateFile::maximumBytes) + " bytes";
            case OutsideFile::Read::failed:     return "it could not be read (" + juce::String (std::strerror (error)) + ")";
            case OutsideFile::Read::read:       break;
        }
        return "it is empty";
    }
}

bool StandaloneStateFile::write (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The writer's failure names the file and says why.
    const auto written = WholeFileWriter::replaceWithData (file, state.getData(), state.getSize());
    if (written.failed())
        say (notSavedTitle, notSavedText, written.getErrorMessage());
    return written.wasOk();
}

bool StandaloneStateFile::read (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    // Cleared so that a value left by an earlier call is not reported as this read's reason.
    errno = 0;
    const auto result = OutsideFile::readBytes (file, maximumBytes, state);
    // Copied at once, because building the message may change errno.
    const int error = errno;
    if (result != OutsideFile::Read::read || state.isEmpty())
    {
        say (notReadTitle, notReadText, file.getFullPathName() + ": " + whyNotRead (result, error));
        return false;
    }

    // The cast holds while maximumBytes (67,108,864) stays below the int limit of 2,147,483,647.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
