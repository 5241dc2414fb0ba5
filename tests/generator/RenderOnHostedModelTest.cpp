// In a host the plug-in model's live engine is prepared, and its recorder then keeps what it
// records until the take ends. A render on such a model must record the clip that the same render
// records on a model that never played live: the last pitch-wheel events come after the notes
// that end with them.
#include "GeneratorTestSupport.h"
#include "GoldenHashes.h"
#include "../../tools/patchlibrary/LibraryRenderSupport.h"

TEST (RenderOnHostedModel, RecordsTheClipOfAModelThatNeverPlayedLive)
{
    PluginModel plain;
    PluginModel hosted;
    hosted.prepareLiveEngine (512);

    auto& plainGenerator = *plain.generatorModel;
    auto& hostedGenerator = *hosted.generatorModel;
    ASSERT_EQ (plainGenerator.patchModels.size(), hostedGenerator.patchModels.size());
    ASSERT_GT (plainGenerator.patchModels.size(), 100);

    // Every seventeenth patch: bass lines, chords, arpeggios and free-running pages among them.
    for (const auto& progression : patchlibraryrender::libraryProgressions())
    {
        for (int i = 0; i < plainGenerator.patchModels.size(); i += 17)
        {
            auto& patch = *plainGenerator.patchModels[i];
            const auto expected = patchlibraryrender::renderToMidiBytes (plainGenerator, patch, progression);
            const auto rendered = patchlibraryrender::renderToMidiBytes (hostedGenerator, *hostedGenerator.patchModels[i], progression);
            EXPECT_GT (expected.getSize(), 40u) << patch.name;
            EXPECT_EQ (testsupport::md5Of (rendered), testsupport::md5Of (expected)) << progression.name << "/" << patch.name;
        }
    }
}
