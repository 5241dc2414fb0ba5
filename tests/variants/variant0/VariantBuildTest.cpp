#include "TestSupport.h"

#include "persistence/DatastringImport.h"

// The page datastrings a page-based product accepts carry its own content tag; the product's
// "wdp1"/"tvp1" are refused there.
TEST (Variant0Build, AcceptsOnlyItsOwnPageTag)
{
    EXPECT_STREQ (HALVORSINE_PRODUCT_VARIANT_CODE, "0");
    EXPECT_EQ (DatastringImport::getAcceptedTypeIds(), juce::StringArray ({ "theType" }));
}
