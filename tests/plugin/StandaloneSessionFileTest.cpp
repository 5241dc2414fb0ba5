#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/StandaloneSessionFile.h"

#include <cerrno>
#include <cstring>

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

// A change is written a little later without being asked; only a change makes a write.
TEST (StandaloneSessionFile, AChangeIsWrittenLaterOnItsOwn)
{
    testsupport::TemporaryFolder temp;
    const auto file = temp.get().getChildFile ("config/app.settings");   // the folder is made
    StandaloneSessionFile session (file);
    EXPECT_TRUE (session.saveIfNeeded (StandaloneSessionFile::Audience::standardError));
    EXPECT_FALSE (file.exists()) << "nothing changed, nothing written";

    session.setValue ("filterState", "abc");
    EXPECT_FALSE (file.exists()) << "written at once";
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (StandaloneSessionFile (file).getValue ("filterState"), "abc");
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
