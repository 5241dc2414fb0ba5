/*
 * Holds the session's values in memory and writes them to one XML file after a delay. A changed
 * value sets a dirty flag and a time; the timer's tick polls the plug-in's state, then compares
 * that time with the delay. Timed and quitting saves both go through saveIfNeeded, which clears
 * the flag only on success and otherwise reports the failure to the given audience.
 */
#include "plugin/StandaloneSessionFile.h"
#include "foundation/PlatformServices.h"
#include "foundation/WholeFileWriter.h"
#include "plugin/TerminationSignal.h"

#include <cstdio>
#include <utility>

StandaloneSessionFile::StandaloneSessionFile (const juce::File& sessionFile, MonotonicClock& clockToUse)
    : file (sessionFile),
      clock (clockToUse)
{
    // JUCE's reader, so that every form it wrote reads as before; it must never write.
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    juce::PropertiesFile reader (file, options);
    // Fills the array directly instead of through setValue, so propertyChanged is not called and a
    // session just loaded does not count as changed.
    getAllProperties().addArray (reader.getAllProperties());

    startTimer (tickMilliseconds);
}

StandaloneSessionFile::~StandaloneSessionFile()
{
    // Writes nothing: a change that still waits has to be saved before destruction.
    stopTimer();
}

void StandaloneSessionFile::propertyChanged()
{
    // Only the first unwritten change sets the time. With changes at 0, 1000 and 2000 ms, the
    // write falls due at 3000 ms, not 5000.
    if (! needsWriting)
        oldestChangeNotWrittenMs = clock.nowMs();
    needsWriting = true;
}

void StandaloneSessionFile::timerCallback()
{
    tick();
}

void StandaloneSessionFile::followPluginState (std::function<juce::MemoryBlock()> readState)
{
    readPluginState = std::move (readState);
    pluginStateSeen = readPluginState != nullptr ? readPluginState() : juce::MemoryBlock();
}

void StandaloneSessionFile::tick()
{
    if (readPluginState != nullptr)
    {
        auto state = readPluginState();
        if (state != pluginStateSeen)
        {
            // setValue calls propertyChanged when the stored text differs, which starts the write
            // delay; the check below then usually finds an age near zero and leaves the write to a
            // later tick.
            setValue (pluginStateKey, state.toBase64Encoding());
            pluginStateSeen = std::move (state);
        }
    }

    // A failed write leaves needsWriting set, so moving the time forward is what keeps the next
    // tick from trying again at once.
    if (needsWriting && clock.nowMs() - oldestChangeNotWrittenMs >= writeDelayMilliseconds)
        if (! saveIfNeeded (Audience::window))
            oldestChangeNotWrittenMs = clock.nowMs();
}

juce::Result StandaloneSessionFile::write()
{
    // The document JUCE's properties file writes: each value as an attribute, or as a child element
    // when the value is itself XML.
    juce::XmlElement document ("PROPERTIES");
    {
        // Held only while the values are copied into the document, not during the file access
        // below.
        const juce::ScopedLock held (getLock());
        const auto& values = getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            auto* entry = document.createNewChildElement ("VALUE");
            entry->setAttribute ("name", values.getAllKeys()[i]);
            // parseXML gives null for text that is not XML, and such a value becomes the "val"
            // attribute.
            if (auto child = juce::parseXML (values.getAllValues()[i]))
                entry->addChildElement (child.release());
            else
                entry->setAttribute ("val", values.getAllValues()[i]);
        }
    }

    // ~/.config need not exist yet; when it cannot be made, the writer says why.
    file.getParentDirectory().createDirectory();

    WholeFileWriter out (file);
    document.writeTo (out, {});
    return out.commit();
}

// failureSaid is shared by all audiences: a failure shown in the open window is not said again at
// the quit if that write fails too.
bool StandaloneSessionFile::saveIfNeeded (Audience audience)
{
    if (! needsWriting)
        return true;

    const auto written = write();
    if (written.wasOk())
    {
        needsWriting = false;
        failureSaid = false;
        return true;
    }

    // Marked before it is said: a box that waits runs the message loop, and with it the timer.
    if (! std::exchange (failureSaid, true))
        say (written.getErrorMessage(), audience);
    return false;
}

void StandaloneSessionFile::say (const juce::String& reason, Audience audience)
{
    const auto text = juce::String (notSavedText) + "\n\n" + reason;
    switch (audience)
    {
        case Audience::window:
            PlatformServices::get().showMessageBox (juce::MessageBoxIconType::WarningIcon, notSavedTitle, text, "OK", nullptr);
            break;

        case Audience::closingWindow:
        {
            juce::AlertWindow box (notSavedTitle, text, juce::MessageBoxIconType::WarningIcon);
            box.setName (notSavedTitle);
            box.setDescription (text);   // what a screen reader reads out
            box.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
            PlatformServices::get().runModalWindow (box);
            break;
        }

        case Audience::standardError:
            std::fprintf (stderr, "%s %s\n", notSavedText, reason.toRawUTF8());
            std::fflush (stderr);
            break;
    }
}

void StandaloneSessionFile::saveBeforeQuitting (juce::PropertySet* settings)
{
    // The cast gives null for a null pointer or another kind of PropertySet, and then nothing is
    // written.
    if (auto* session = dynamic_cast<StandaloneSessionFile*> (settings))
        session->saveIfNeeded (TerminationSignal::hasArrived() ? Audience::standardError : Audience::closingWindow);
}
