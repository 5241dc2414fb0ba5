// Reading XML that comes from outside (presets, pasted text, host state): how long the costliest
// hostile documents take to be refused, and what a large ordinary document costs against JUCE's
// own parser reading the same text, the baseline of this run. A hostile document that took as long
// as reading a whole preset library would freeze the editor or the host's state thread.
#include "foundation/OutsideXml.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Two generators build the texts in memory, six to be refused and one to be read, and main
    // hands each to a timing helper that keeps the fastest of several rounds. The six go through
    // OutsideXml::parse, where a null element counts as refusal, and the slowest of them is held
    // against the limit below. The ordinary text goes through OutsideXml::parse and then through
    // JUCE's parser. A wrong parse result fails even a smoke run, while the time limit applies to
    // full runs only.
    constexpr double hostileTargetMs = 1000.0;

    template <typename Body>
    double fastestMilliseconds (int rounds, Body&& body)
    {
        double best = 0.0;
        for (int round = 0; round < rounds; ++round)
        {
            const auto started = std::chrono::steady_clock::now();
            body();
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            // The first round sets best outright, since a minimum against the starting 0.0 would
            // stay at 0.0. Rounds of 9, 7 and 8 ms give 7.
            best = round == 0 ? ms : std::min (best, ms);
        }
        return best;
    }

    struct Hostile { const char* name; std::string bytes; };

    std::vector<Hostile> hostileDocuments()
    {
        std::string deep;
        for (int i = 0; i < 1000000; ++i)
            deep += "<a>";

        // The names x0 to x199999 all differ and the element is closed, so this text is
        // well-formed and only its size gives a reason to refuse it.
        std::string wide = "<a";
        for (int i = 0; i < 200000; ++i)
            wide += " x" + std::to_string (i) + "=\"1\"";
        wide += "/>";

        std::string many = "<a>";
        for (int i = 0; i < 1100000; ++i)
            many += "<b/>";
        many += "</a>";

        // x0 holds two characters and each later entity names the one before it twice: x1 expands
        // to 4, x2 to 8 and x29 to 2 to the power of 30, over a billion characters from less than
        // 1 KB of text.
        std::string entities = "<!DOCTYPE a [<!ENTITY x0 \"ha\">";
        for (int i = 1; i < 30; ++i)
            entities += "<!ENTITY x" + std::to_string (i) + " \"&x" + std::to_string (i - 1) + ";&x" + std::to_string (i - 1) + ";\">";
        entities += "]><a>&x29;</a>";

        // 0xc3 opens a two-byte UTF-8 sequence that 0x28 cannot continue. Placed last, it makes a
        // front-to-back reader go through all 8 MB first.
        std::string brokenLate (8 * 1024 * 1024, ' ');
        brokenLate.replace (0, 3, "<a>");
        brokenLate += "\xc3\x28</a>";

        return { { "nested a million deep", deep },
                 { "200,000 attributes on one element", wide },
                 { "1.1 million elements", many },
                 { "entities doubling 29 times", entities },
                 { "8 MB with broken UTF-8 at the end", brokenLate },
                 { "unclosed processing instruction", "<page a=\"1\"><?pi data" } };
    }

    // About 1 MB of what a preset library holds: pages of patterns with attributes and text.
    std::string ordinaryDocument()
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<presets>\n";
        for (int page = 0; page < 400; ++page)
        {
            text += "  <page name=\"Page " + std::to_string (page) + " &amp; more\" root=\"" + std::to_string (page % 12)
                    + "\" scale=\"2\">\n";
            for (int pattern = 0; pattern < 8; ++pattern)
                text += "    <pattern channel=\"" + std::to_string (1 + pattern) + "\" mode=\"1\" active=\"1\">"
                        "[[ticksPerStep12]]0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3</pattern>\n";
            text += "  </page>\n";
        }
        return text + "</presets>\n";
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int rounds = smoke ? 1 : 5;
    int status = 0;

    double worstMs = 0.0;
    const char* worstName = "";
    for (const auto& hostile : hostileDocuments())
    {
        bool refused = true;
        const double ms = fastestMilliseconds (rounds, [&]
        {
            // Each round overwrites the flag, so the last round decides whether the document
            // counts as refused.
            refused = OutsideXml::parse (hostile.bytes.data(), hostile.bytes.size()).element == nullptr;
        });
        std::printf ("refused %-36s %10.2f ms\n", hostile.name, ms);
        if (! refused)
        {
            std::printf ("a hostile document was read: %s\n", hostile.name);
            status = 1;
        }
        if (ms > worstMs)
        {
            worstMs = ms;
            worstName = hostile.name;
        }
    }

    const auto text = ordinaryDocument();
    bool readOurs = false, readTheirs = false;
    const double oursMs = fastestMilliseconds (rounds, [&]
    {
        readOurs = OutsideXml::parse (text.data(), text.size()).element != nullptr;
    });
    const double juceMs = fastestMilliseconds (rounds, [&]
    {
        // Converting to juce::String and freeing the parsed tree happen inside the timed call, so
        // both count towards JUCE's figure.
        readTheirs = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())) != nullptr;
    });
    if (! readOurs || ! readTheirs)
    {
        std::printf ("the ordinary document was not read (ours %d, the framework's %d)\n", (int) readOurs, (int) readTheirs);
        status = 1;
    }

    std::printf ("fastest of %d rounds; worst hostile document: %s\n", rounds, worstName);
    std::printf ("ordinary document, %.2f MB: %.2f ms, framework parser %.2f ms\n", (double) text.size() / (1024.0 * 1024.0), oursMs, juceMs);
    if (! smoke && worstMs > hostileTargetMs)
    {
        std::printf ("a hostile document took more than %.0f ms to refuse\n", hostileTargetMs);
        status = 1;
    }
    // A ratio above 1 means OutsideXml::parse was the slower one: 12 ms against 8 ms prints 1.50.
    // No limit applies to it.
    std::printf ("outside XML: hostile worst %.2f ms, ordinary %.2f ms, framework %.2f ms, ratio %.2f\n",
                 worstMs, oursMs, juceMs, oursMs / juceMs);
    return status;
}
