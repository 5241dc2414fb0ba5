#pragma once

#include "TestSupport.h"

namespace juce
{
    // Readable failure output for juce::String comparisons.
    inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
}

namespace persistencetest
{
    // Runs the Python reference script on a text handed over in a temporary file and returns its
    // standard output; fails the test when the script does not exit with 0.
    inline juce::String runReferenceScript (const juce::StringArray& arguments, const juce::String& fileContent)
    {
        testsupport::TemporaryFolder folder;
        auto input = folder.get().getChildFile ("input.txt");
        input.replaceWithData (fileContent.toRawUTF8(), fileContent.getNumBytesAsUTF8());

        juce::StringArray command { "python3", juce::String (HALVORSINE_SOURCE_DIR) + "/tests/persistence/datastring_reference.py" };
        command.addArray (arguments);
        command.add (input.getFullPathName());

        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
        {
            ADD_FAILURE() << "python3 could not be started";
            return {};
        }

        juce::MemoryOutputStream output;
        char buffer[4096];
        while (true)
        {
            const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            output.write (buffer, (size_t) n);
        }
        process.waitForProcessToFinish (20000);
        EXPECT_EQ (process.getExitCode(), 0u) << output.toString().toStdString();
        return juce::String::fromUTF8 (static_cast<const char*> (output.getData()), (int) output.getDataSize());
    }
}
