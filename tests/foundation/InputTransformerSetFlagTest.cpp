#include "TestSupport.h"
#include "foundation/InputTransformerModel.h"

// The flag tells other threads whether the transformer rewrites anything, without reading the
// text that the message thread may be rebuilding; it must follow the text through every setter.
TEST (InputTransformerSetFlag, FollowsTheDataStringThroughEverySetter)
{
    InputTransformer transformer;
    auto agrees = [&] { return transformer.isSet.load() == transformer.dataString.isNotEmpty(); };
    EXPECT_FALSE (transformer.isSet.load());

    struct Step { const char* name; std::function<void()> change; bool set; };
    const Step steps[] = {
        { "a code",                 [&] { transformer.setFxValue (0, 8); },             true },
        { "the code back to 0",     [&] { transformer.setFxValue (0, 0); },             false },
        { "a chord-change code",    [&] { transformer.setChordChangeValue (1000); },    true },
        { "reset",                  [&] { transformer.reset(); },                       false },
        { "a data string",          [&] { transformer.setValuesFromString ("8,13_"); }, true },
        { "a text without '_'",     [&] { transformer.setValuesFromString ("8,13"); },  false },
        { "an empty chord change",  [&] { transformer.setValuesFromString ("_"); },     true },
        { "an empty text",          [&] { transformer.setValuesFromString (""); },      false },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (transformer.isSet.load(), step.set) << step.name;
        EXPECT_TRUE (agrees()) << step.name;
    }
}
