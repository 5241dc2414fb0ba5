/*
 * Reports differences between two presets, or two run results, as GoogleTest failures; nothing is
 * returned, so a mismatch shows only in the state of the running test. A result's own values are
 * compared first, then its preset, pattern by pattern and step by step. A differing value lets the
 * comparison go on, while a differing number of patterns or steps ends it.
 */
#pragma once

#include "TestSupport.h"
#include "patches/PreparedPages.h"

#include <cstring>
#include <string>

// Field-by-field comparison of prepared pages: every field of a page preset and of what a script
// run writes, doubles by their bits.
namespace preparedpagestest
{
    using Preset = PageXmlFormat::PagePreset;

    // Stricter than == for zeros, since 0.0 and -0.0 differ here, and looser for NaN, which
    // matches a NaN of the same bits.
    inline bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    inline void expectSamePreset (const Preset& a, const Preset& b)
    {
        EXPECT_EQ (a.patternTriggerType, b.patternTriggerType);
        EXPECT_EQ (a.tags, b.tags);
        EXPECT_EQ (a.inputTransform, b.inputTransform);
        EXPECT_EQ (a.arpType, b.arpType);
        // Fatal, because the loop indexes both vectors by the size of a; it returns from this
        // function only, not from the caller.
        ASSERT_EQ (a.patterns.size(), b.patterns.size());
        for (size_t i = 0; i < a.patterns.size(); ++i)
        {
            SCOPED_TRACE ("pattern " + std::to_string (i));
            const auto& p = a.patterns[i];
            const auto& q = b.patterns[i];
            EXPECT_EQ (p.carried, q.carried);
            EXPECT_EQ (p.active, q.active);
            EXPECT_EQ (p.hasBeenTouched, q.hasBeenTouched);
            EXPECT_EQ (p.weight, q.weight);
            EXPECT_EQ (p.startHere, q.startHere);
            EXPECT_EQ (p.inputSource, q.inputSource);
            EXPECT_EQ (p.repeat, q.repeat);
            EXPECT_EQ (p.inputTransform, q.inputTransform);
            EXPECT_EQ (p.octShift, q.octShift);
            EXPECT_TRUE (sameBits (p.gate, q.gate)) << p.gate << " / " << q.gate;
            EXPECT_EQ (p.mode, q.mode);
            EXPECT_EQ (p.noteLength, q.noteLength);
            EXPECT_EQ (p.length, q.length);
            // Unequal step counts also leave the later patterns uncompared.
            ASSERT_EQ (p.steps.size(), q.steps.size());
            for (size_t s = 0; s < p.steps.size(); ++s)
            {
                SCOPED_TRACE ("step " + std::to_string (s));
                EXPECT_EQ (p.steps[s].stepType, q.steps[s].stepType);
                EXPECT_EQ (p.steps[s].noteValue, q.steps[s].noteValue);
                EXPECT_EQ (p.steps[s].octaveShift, q.steps[s].octaveShift);
                EXPECT_EQ (p.steps[s].strum, q.steps[s].strum);
                // The values are streamed because EXPECT_TRUE alone would show only false; doubles
                // differing in their last bits can still print alike.
                EXPECT_TRUE (sameBits (p.steps[s].velocity, q.steps[s].velocity)) << p.steps[s].velocity << " / " << q.steps[s].velocity;
                EXPECT_EQ (p.steps[s].extraData, q.steps[s].extraData);
            }
        }
    }

    inline void expectSameResult (const PreparedPages::Result& a, const PreparedPages::Result& b)
    {
        EXPECT_EQ (a.pitch, b.pitch);
        EXPECT_EQ (a.velocity, b.velocity);
        EXPECT_EQ (a.input, b.input);
        EXPECT_EQ (a.velocityBoost, b.velocityBoost);
        expectSamePreset (a.preset, b.preset);
    }
}
