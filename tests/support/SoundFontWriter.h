#pragma once

#include "JuceIncludes.h"

// Writes small SF2 files with chosen numbers of presets, instruments and samples: preset i plays
// instrument i modulo the instruments, instrument i sample i modulo the samples, and every sample is
// a short sine wave. The tests and the fuzz seeds use them; a real SoundFont of this size would hold
// nothing but the numbers.
namespace soundfontwriter
{
    struct Counts
    {
        int presets = 1;
        int instruments = 1;
        int samples = 1;
        int framesPerSample = 256;
        // This instrument's zone refers to a sample past the last one (none: -1).
        int instrumentWithMissingSample = -1;
    };

    namespace detail
    {
        inline void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& data)
        {
            out.write (id, 4);
            out.writeInt ((int) data.getSize());
            out.write (data.getData(), data.getSize());
            if ((data.getSize() & 1) != 0)
                out.writeByte (0);
        }

        inline juce::MemoryBlock list (const char* type, const juce::MemoryBlock& body)
        {
            juce::MemoryOutputStream out;
            out.write (type, 4);
            out.write (body.getData(), body.getSize());
            return out.getMemoryBlock();
        }

        inline void name (juce::MemoryOutputStream& out, const juce::String& text)
        {
            char bytes[20] = {};
            text.copyToUTF8 (bytes, sizeof (bytes));
            out.write (bytes, sizeof (bytes));
        }
    }

    inline juce::MemoryBlock make (const Counts& counts)
    {
        using namespace detail;
        const int guard = 46;   // silent frames after each sample, as the format asks

        juce::MemoryOutputStream info;
        {
            juce::MemoryOutputStream version;
            version.writeShort (2);
            version.writeShort (1);
            chunk (info, "ifil", version.getMemoryBlock());
            chunk (info, "INAM", juce::MemoryBlock ("Test\0\0", 6));
        }

        juce::MemoryOutputStream samples;
        for (int s = 0; s < counts.samples; ++s)
        {
            for (int i = 0; i < counts.framesPerSample; ++i)
                samples.writeShort ((short) (12000.0 * std::sin (juce::MathConstants<double>::twoPi * i / 32.0)));
            for (int i = 0; i < guard; ++i)
                samples.writeShort (0);
        }
        juce::MemoryOutputStream sdta;
        chunk (sdta, "smpl", samples.getMemoryBlock());

        juce::MemoryOutputStream phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
        for (int i = 0; i <= counts.presets; ++i)
        {
            name (phdr, i < counts.presets ? "P" + juce::String (i) : juce::String ("EOP"));
            phdr.writeShort ((short) (i < counts.presets ? i % 128 : 0));
            phdr.writeShort ((short) (i < counts.presets ? i / 128 : 0));
            phdr.writeShort ((short) i);
            phdr.writeInt (0); phdr.writeInt (0); phdr.writeInt (0);
            pbag.writeShort ((short) i);
            pbag.writeShort (0);
            if (i < counts.presets)
            {
                pgen.writeShort (41);   // instrument
                pgen.writeShort ((short) (i % counts.instruments));
            }
        }
        pgen.writeShort (0); pgen.writeShort (0);
        pmod.writeRepeatedByte (0, 10);

        for (int i = 0; i <= counts.instruments; ++i)
        {
            name (inst, i < counts.instruments ? "I" + juce::String (i) : juce::String ("EOI"));
            inst.writeShort ((short) i);
            ibag.writeShort ((short) i);
            ibag.writeShort (0);
            if (i < counts.instruments)
            {
                igen.writeShort (53);   // sample
                igen.writeShort ((short) (i == counts.instrumentWithMissingSample ? counts.samples : i % counts.samples));
            }
        }
        igen.writeShort (0); igen.writeShort (0);
        imod.writeRepeatedByte (0, 10);

        for (int s = 0; s <= counts.samples; ++s)
        {
            const bool last = s == counts.samples;
            const int start = s * (counts.framesPerSample + guard);
            name (shdr, last ? juce::String ("EOS") : "S" + juce::String (s));
            shdr.writeInt (last ? 0 : start);
            shdr.writeInt (last ? 0 : start + counts.framesPerSample);
            shdr.writeInt (last ? 0 : start + 32);
            shdr.writeInt (last ? 0 : start + counts.framesPerSample - 32);
            shdr.writeInt (last ? 0 : 44100);
            shdr.writeByte ((char) (last ? 0 : 60));
            shdr.writeByte (0);
            shdr.writeShort (0);
            shdr.writeShort ((short) (last ? 0 : 1));
        }

        juce::MemoryOutputStream pdta;
        chunk (pdta, "phdr", phdr.getMemoryBlock());
        chunk (pdta, "pbag", pbag.getMemoryBlock());
        chunk (pdta, "pmod", pmod.getMemoryBlock());
        chunk (pdta, "pgen", pgen.getMemoryBlock());
        chunk (pdta, "inst", inst.getMemoryBlock());
        chunk (pdta, "ibag", ibag.getMemoryBlock());
        chunk (pdta, "imod", imod.getMemoryBlock());
        chunk (pdta, "igen", igen.getMemoryBlock());
        chunk (pdta, "shdr", shdr.getMemoryBlock());

        juce::MemoryOutputStream body;
        body.write ("sfbk", 4);
        chunk (body, "LIST", list ("INFO", info.getMemoryBlock()));
        chunk (body, "LIST", list ("sdta", sdta.getMemoryBlock()));
        chunk (body, "LIST", list ("pdta", pdta.getMemoryBlock()));

        juce::MemoryOutputStream file;
        chunk (file, "RIFF", body.getMemoryBlock());
        return file.getMemoryBlock();
    }

    inline bool write (const juce::File& file, const Counts& counts)
    {
        file.getParentDirectory().createDirectory();
        const auto data = make (counts);
        return file.replaceWithData (data.getData(), data.getSize());
    }
}
