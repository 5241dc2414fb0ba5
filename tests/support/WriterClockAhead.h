#pragma once

#include "foundation/WholeFileWriter.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace testsupport
{
    // The writers' clean-up clock set ahead of the system's for the life of the object, so that the
    // files made before count as old (or, ahead by 0, as made just now). One at a time.
    class WriterClockAhead
    {
    public:
        explicit WriterClockAhead (std::int64_t seconds = WholeFileWriter::leftOverPartSeconds + 60)
        {
            now() = (std::int64_t) std::time (nullptr) + seconds;
            WholeFileWriter::setClockForTests ([] { return now().load(); });
        }
        ~WriterClockAhead() { WholeFileWriter::setClockForTests (nullptr); }

        static std::int64_t seconds() { return now().load(); }

    private:
        static std::atomic<std::int64_t>& now()
        {
            static std::atomic<std::int64_t> value { 0 };
            return value;
        }
    };
}
