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

        const auto process = testsupport::runProcess (command);
        if (! process.started)
        {
            ADD_FAILURE() << "python3 could not be started";
            return {};
        }
        EXPECT_EQ (process.exitCode, 0u) << process.output.toStdString();
        return process.output;
    }
}
