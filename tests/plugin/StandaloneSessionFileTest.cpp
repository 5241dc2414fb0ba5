#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "ManualClock.h"
#include "plugin/StandaloneSessionFile.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StandaloneStateFile.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace
{
    // What the Standalone window keeps: its audio set-up as XML, the plug-in's state, and texts
    // that need escaping.
    void fill (juce::PropertySet& session)
    {
        session.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Built-in &amp; more\"/>");
        session.setValue ("filterState", "Ap7sdA2x+/v==");
        session.setValue ("shouldMuteInput", true);
        session.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/\xc3\xa9l\xc3\xa8ve/a <b> & \"c\".xml")));
        session.setValue ("empty", juce::String());
    }

    juce::PropertiesFile::Options xmlOptions()
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
}

// The session file keeps the form the app wrote before, byte for byte, and reads what the app
// wrote before, in either of the forms JUCE's properties file writes.
TEST (StandaloneSessionFile, WritesAndReadsTheFormTheAppAlwaysUsed)
{
    testsupport::TemporaryFolder temp;
    const auto before = temp.get().getChildFile ("before.settings");
    const auto now = temp.get().getChildFile ("now.settings");

    {
        juce::PropertiesFile reference (before, xmlOptions());
        fill (reference);
        ASSERT_TRUE (reference.save());
    }
    {
        StandaloneSessionFile session (now);
        fill (session);
        ASSERT_TRUE (session.write().wasOk());
    }
    EXPECT_EQ (bytesOf (now), bytesOf (before));

    auto binaryOptions = xmlOptions();
    binaryOptions.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    const auto binary = temp.get().getChildFile ("binary.settings");
    {
        juce::PropertiesFile reference (binary, binaryOptions);
        fill (reference);
        ASSERT_TRUE (reference.save());
    }

    for (const auto& file : { before, binary })
    {
        SCOPED_TRACE (file.getFileName());
        StandaloneSessionFile read (file);
        juce::PropertiesFile reference (file, xmlOptions());
        EXPECT_EQ (read.getAllProperties(), reference.getAllProperties());
        EXPECT_EQ (read.getValue ("filterState"), "Ap7sdA2x+/v==");
    }

    StandaloneSessionFile missing (temp.get().getChildFile ("none.settings"));
    EXPECT_EQ (missing.getAllProperties().size(), 0);
}

// A change is written a few seconds later without being asked, whole; only a change makes a write.
// The plug-in's state is looked at on every tick, and a change of it counts as a change of the
// session: a crash loses seconds, not everything since the last close.
TEST (StandaloneSessionFile, AChangeIsWrittenAFewSecondsLaterOnItsOwn)
{
    testsupport::TemporaryFolder temp;
    const auto file = temp.get().getChildFile ("config/app.settings");   // the folder is made
    testsupport::ManualClock clock;
    StandaloneSessionFile session (file, clock);
    EXPECT_TRUE (session.saveIfNeeded (StandaloneSessionFile::Audience::standardError));
    EXPECT_FALSE (file.exists()) << "nothing changed, nothing written";

    juce::String pluginState = "as restored";
    session.followPluginState ([&pluginState] { return juce::MemoryBlock (pluginState.toRawUTF8(), pluginState.getNumBytesAsUTF8()); });
    const auto savedPluginState = [&file]
    {
        juce::MemoryBlock state;
        state.fromBase64Encoding (StandaloneSessionFile (file).getValue (StandaloneSessionFile::pluginStateKey));
        return state.toString();
    };
    // Moves the clock on by a tick and ticks; whether the file was written.
    const auto tickLater = [&] (int milliseconds)
    {
        clock.advance (milliseconds);
        session.tick();
        return file.existsAsFile();
    };

    EXPECT_FALSE (tickLater (10 * StandaloneSessionFile::writeDelayMilliseconds)) << "the state the app started with is no change";

    pluginState = "changed";
    EXPECT_FALSE (tickLater (StandaloneSessionFile::tickMilliseconds)) << "written at once";
    EXPECT_FALSE (tickLater (StandaloneSessionFile::writeDelayMilliseconds - 1));
    ASSERT_TRUE (tickLater (1));
    EXPECT_EQ (savedPluginState(), "changed");

    session.setValue ("audioSetup", "<DEVICESETUP/>");
    tickLater (StandaloneSessionFile::writeDelayMilliseconds - 1);
    EXPECT_EQ (StandaloneSessionFile (file).getValue ("audioSetup"), "") << "other values wait as long";
    tickLater (1);
    EXPECT_EQ (StandaloneSessionFile (file).getValue ("audioSetup"), "<DEVICESETUP/>");

    // A user at work changes the state between every two ticks: the oldest change is written once
    // it is as old as the delay, not put off by the newer ones.
    int ticks = 0;
    for (; ticks < 100 && ! savedPluginState().startsWith ("edit"); ++ticks)
    {
        pluginState = "edit " + juce::String (ticks);
        tickLater (StandaloneSessionFile::tickMilliseconds);
    }
    EXPECT_EQ (ticks, StandaloneSessionFile::writeDelayMilliseconds / StandaloneSessionFile::tickMilliseconds + 1);
    EXPECT_EQ (savedPluginState(), "edit " + juce::String (ticks - 1));

    // Not followed any more (the window is gone): nothing is asked of it.
    session.followPluginState (nullptr);
    pluginState = "after the window";
    tickLater (10 * StandaloneSessionFile::writeDelayMilliseconds);
    EXPECT_NE (savedPluginState(), "after the window");
}

// A session that cannot be written is said, with the file and the system's reason, to whoever can
// still hear it, once until a write succeeds again; what it holds is kept for the next write.
TEST (StandaloneSessionFile, AFailedWriteIsSaidOnceToWhoeverIsThere)
{
    using Audience = StandaloneSessionFile::Audience;
    testsupport::TemporaryFolder temp;
    // a file where the folder should be: nothing can be written below it
    const auto notAFolder = temp.get().getChildFile ("config");
    const auto file = notAFolder.getChildFile ("app.settings");

    // (The box a closing window waits for is a real window, which this program, run without a
    // screen, cannot build; it says the same text.)
    for (const auto audience : { Audience::window, Audience::standardError })
    {
        SCOPED_TRACE ((int) audience);
        ASSERT_TRUE (notAFolder.replaceWithText ("a file"));
        testsupport::RecordingPlatformServices platform;
        juce::String inWindow;
        platform.onModalWindow = [&inWindow] (juce::Component& window)
        {
            inWindow = window.getDescription();
            return 1;
        };
        StandaloneSessionFile session (file);
        session.setValue ("filterState", "abc");

        testing::internal::CaptureStderr();
        EXPECT_FALSE (session.saveIfNeeded (audience));
        EXPECT_FALSE (session.saveIfNeeded (audience));   // said once
        const auto printed = juce::String (testing::internal::GetCapturedStderr());

        juce::String said;
        if (audience == Audience::standardError)
        {
            EXPECT_TRUE (platform.boxes.empty());
            EXPECT_EQ (printed.trimEnd().indexOfChar ('\n'), -1) << "one line";
            said = printed;
        }
        else
        {
            EXPECT_TRUE (printed.isEmpty()) << printed;
            ASSERT_EQ (platform.boxes.size(), 1u);
            const auto& box = platform.boxes[0];
            // a box that waits keeps the closing window up until it is read
            EXPECT_EQ (box.kind, audience == Audience::window ? "message" : "window");
            EXPECT_EQ (box.title, StandaloneSessionFile::notSavedTitle);
            said = audience == Audience::window ? box.message : inWindow;
        }
        {
            EXPECT_TRUE (said.startsWith (StandaloneSessionFile::notSavedText)) << said;
            EXPECT_TRUE (said.contains (file.getFullPathName())) << said;
            EXPECT_TRUE (said.contains (std::strerror (ENOTDIR))) << said;
        }

        // the folder comes back: the kept session is written, and a later failure is said again
        ASSERT_TRUE (notAFolder.deleteFile());
        ASSERT_TRUE (notAFolder.createDirectory().wasOk());
        EXPECT_TRUE (session.saveIfNeeded (audience));
        EXPECT_EQ (StandaloneSessionFile (file).getValue ("filterState"), "abc");
        ASSERT_TRUE (notAFolder.deleteRecursively());
        ASSERT_TRUE (notAFolder.replaceWithText ("a file"));
        session.setValue ("filterState", "def");
        testing::internal::CaptureStderr();
        EXPECT_FALSE (session.saveIfNeeded (audience));
        const auto printedAgain = juce::String (testing::internal::GetCapturedStderr());
        EXPECT_EQ (platform.boxes.size() + (printedAgain.isNotEmpty() ? 1u : 0u), audience == Audience::standardError ? 1u : 2u);
        ASSERT_TRUE (notAFolder.deleteFile());
    }
}

// The Options menu's "Save current state..." and "Load a saved state...": a file that cannot be
// written or read is said with its path and the system's reason, and a file cut in half changes
// nothing of the plug-in, which says itself that it refused it.
TEST (StandaloneStateFile, SavesAndLoadsTheStateAndSaysWhereAndWhyItCannot)
{
    testsupport::TemporaryFolder temp;
    PentaloomAudioProcessor processor;
    juce::Component editor;
    processor.pluginModel.editor = &editor;
    testsupport::RecordingPlatformServices platform;
    const auto stateOf = [] (juce::AudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    };

    const auto saved = temp.get().getChildFile ("state.bin");
    ASSERT_TRUE (StandaloneStateFile::write (processor, saved));
    EXPECT_TRUE (platform.boxes.empty());
    juce::MemoryBlock written;
    ASSERT_TRUE (saved.loadFileAsData (written));
    EXPECT_EQ (written, stateOf (processor));
    EXPECT_TRUE (StandaloneStateFile::read (processor, saved));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_TRUE (platform.boxes.empty()) << "a whole state is taken without a word";

    // a file where the folder should be: nothing can be written below it, whoever runs the test
    const auto notAFolder = temp.get().getChildFile ("folder");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file"));
    const auto unwritable = notAFolder.getChildFile ("state.bin");
    const auto empty = temp.get().getChildFile ("empty.bin");
    ASSERT_TRUE (empty.create().wasOk());

    struct Failure { const char* what; std::function<bool()> attempt; juce::File file; const char* title; juce::String reason; };
    const Failure failures[] = {
        { "save into a folder that cannot be written", [&] { return StandaloneStateFile::write (processor, unwritable); },
          unwritable, StandaloneStateFile::notSavedTitle, std::strerror (ENOTDIR) },
        { "load a file that is gone", [&] { return StandaloneStateFile::read (processor, temp.get().getChildFile ("gone.bin")); },
          temp.get().getChildFile ("gone.bin"), StandaloneStateFile::notReadTitle, "does not exist" },
        { "load an empty file", [&] { return StandaloneStateFile::read (processor, empty); },
          empty, StandaloneStateFile::notReadTitle, "is empty" },
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.what);
        platform.boxes.clear();
        EXPECT_FALSE (f.attempt());
        ASSERT_EQ (platform.boxes.size(), 1u);
        EXPECT_EQ (platform.boxes[0].title, f.title);
        EXPECT_TRUE (platform.boxes[0].message.contains (f.file.getFullPathName())) << platform.boxes[0].message;
        EXPECT_TRUE (platform.boxes[0].message.contains (f.reason)) << platform.boxes[0].message;
    }
    EXPECT_FALSE (unwritable.exists());

    platform.boxes.clear();
    const auto before = stateOf (processor);
    const auto half = temp.get().getChildFile ("half.bin");
    ASSERT_TRUE (half.replaceWithData (written.getData(), written.getSize() / 2));
    StandaloneStateFile::read (processor, half);
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (stateOf (processor), before);
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_TRUE (platform.boxes[0].message.startsWith (PentaloomAudioProcessor::refusedStateText)) << platform.boxes[0].message;
    processor.pluginModel.editor = nullptr;
}
