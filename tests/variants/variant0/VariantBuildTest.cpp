#include "TestSupport.h"
#include "foundation/BuildIdentity.h"

#include "persistence/DatastringImport.h"

// The page datastrings a page-based product accepts carry its own content tag; the product's
// "wdp1"/"tvp1" are refused there.
TEST (Variant0Build, AcceptsOnlyItsOwnPageTag)
{
    EXPECT_STREQ (BuildIdentity::productVariantCode(), "0");
    EXPECT_EQ (DatastringImport::getAcceptedTypeIds(), juce::StringArray ({ "theType" }));
}
