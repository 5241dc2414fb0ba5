#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport
{
    // A disk that is full for this process, on any file system and without privileges: while it
    // exists no regular file can grow beyond the given size, and a write past it fails (EFBIG) as
    // one on a full disk does (ENOSPC). Creating a file, renaming and deleting still work, as they
    // mostly do on a full disk. Every thread of the process is limited; keep the scope short.
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            // The default action of the signal a write past the limit raises ends the process.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
                return;
            auto limited = previous;
            limited.rlim_cur = bytes;
            active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }

        ~FileSizeLimit()
        {
            if (active)
                setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        bool isActive() const { return active; }

    private:
        rlimit previous {};
        bool active = false;
        void (*previousHandler) (int) = SIG_DFL;
    };
}
