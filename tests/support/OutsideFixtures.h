#pragma once

#include "JuceIncludes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

// What a hostile or careless outside world leaves in a folder: names that are not UTF-8, named
// pipes and link loops. Each is made through the system calls, since juce::File would refuse or
// mangle them.
namespace testsupport
{
    // A file whose name is the given bytes, holding the given text.
    inline void writeFileWithRawName (const juce::File& folder, const std::string& rawName, const std::string& content)
    {
        const auto path = folder.getFullPathName().toStdString() + "/" + rawName;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << path;
        ASSERT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
        ::close (fd);
    }

    inline void makeNamedPipe (const juce::File& file)
    {
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0) << file.getFullPathName();
    }

    inline void makeLink (const juce::File& link, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
    }

    // Runs the call on a thread of its own and gives up the whole test program when it has not
    // returned within the guard: a hang is the fault these fixtures provoke, and a test that hangs
    // would otherwise only stop at ctest's time-out. Not a timing assertion: the guard is generous.
    template <typename Call>
    auto withinHangGuard (const char* what, Call&& call)
    {
        auto future = std::async (std::launch::async, std::forward<Call> (call));
        if (future.wait_for (std::chrono::milliseconds (hangGuardMilliseconds)) != std::future_status::ready)
        {
            std::fprintf (stderr, "%s did not return within the hang guard: it hangs\n", what);
            std::fflush (stderr);
            std::_Exit (1);
        }
        return future.get();
    }
}
