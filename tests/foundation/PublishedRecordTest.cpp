#include "TestSupport.h"
#include "foundation/PublishedRecord.h"

namespace
{
    struct Tracked
    {
        explicit Tracked (int v = 0, int* deaths = nullptr) : value (v), freed (deaths) {}
        ~Tracked()
        {
            if (freed != nullptr)
                ++*freed;
        }

        int value;
        int* freed;
    };
}

// A record replaced while a reader reads it stays alive until that read ends, and is then freed by
// the writer's side, not by the reader.
TEST (PublishedRecord, AReadKeepsItsRecordUntilItEndsAndTheWriterFreesIt)
{
    int freed = 0;
    PublishedRecord<Tracked> record;
    record.publish (std::make_unique<Tracked> (1, &freed));

    {
        const PublishedRecord<Tracked>::Read reading (record);
        record.publish (std::make_unique<Tracked> (2, &freed));

        EXPECT_EQ (reading->value, 1) << "a read sees one record from start to end";
        EXPECT_EQ (freed, 0) << "freed while read";

        const PublishedRecord<Tracked>::Read later (record);
        EXPECT_EQ (later->value, 2);
    }

    EXPECT_EQ (freed, 0) << "the reader's end frees nothing";
    record.collect();
    EXPECT_EQ (freed, 1);

    // Without a reader, the replaced record goes at once.
    record.publish (std::make_unique<Tracked> (3, &freed));
    EXPECT_EQ (freed, 2);
    EXPECT_EQ (PublishedRecord<Tracked>::Read (record)->value, 3);
}
