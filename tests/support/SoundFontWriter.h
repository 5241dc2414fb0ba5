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

    // The three lists of a file: its INFO list, its samples (the body of the "smpl" chunk) and its
    // pdta list, each with its list type and without the LIST header.
    struct Parts
    {
        juce::MemoryBlock info, samples, pdta;
    };

    inline Parts parts (const Counts& counts)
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

        return { list ("INFO", info.getMemoryBlock()), samples.getMemoryBlock(), list ("pdta", pdta.getMemoryBlock()) };
    }

    inline juce::MemoryBlock make (const Counts& counts)
    {
        using namespace detail;
        const auto p = parts (counts);
        juce::MemoryOutputStream sdta;
        chunk (sdta, "smpl", p.samples);

        juce::MemoryOutputStream body;
        body.write ("sfbk", 4);
        chunk (body, "LIST", p.info);
        chunk (body, "LIST", list ("sdta", sdta.getMemoryBlock()));
        chunk (body, "LIST", p.pdta);

        juce::MemoryOutputStream file;
        chunk (file, "RIFF", body.getMemoryBlock());
        return file.getMemoryBlock();
    }

    // A valid SoundFont whose sample chunk goes on for silentBytes (even) after the samples: a hole
    // in the file, so that a file of hundreds of megabytes costs no disk space and no time to write.
    inline bool writeWithSilence (const juce::File& file, const Counts& counts, juce::int64 silentBytes)
    {
        using namespace detail;
        jassert (silentBytes % 2 == 0);
        const auto p = parts (counts);
        const auto smplBytes = (juce::int64) p.samples.getSize() + silentBytes;
        const auto sdtaBytes = 4 + 8 + smplBytes;
        const auto riffBytes = 4 + (8 + (juce::int64) p.info.getSize()) + (8 + sdtaBytes) + (8 + (juce::int64) p.pdta.getSize());
        if (riffBytes > 0xffffffffLL)
            return false;

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.failedToOpen())
            return false;
        const auto header = [&] (const char* id, juce::int64 size) { out.write (id, 4); out.writeInt ((int) (juce::uint32) size); };
        header ("RIFF", riffBytes);
        out.write ("sfbk", 4);
        header ("LIST", (juce::int64) p.info.getSize());
        out.write (p.info.getData(), p.info.getSize());
        header ("LIST", sdtaBytes);
        out.write ("sdta", 4);
        header ("smpl", smplBytes);
        out.write (p.samples.getData(), p.samples.getSize());
        out.flush();
        if (! out.setPosition (out.getPosition() + silentBytes))
            return false;
        header ("LIST", (juce::int64) p.pdta.getSize());
        out.write (p.pdta.getData(), p.pdta.getSize());
        out.flush();
        return out.getStatus().wasOk() && file.getSize() == 8 + riffBytes;
    }

    inline bool write (const juce::File& file, const Counts& counts)
    {
        file.getParentDirectory().createDirectory();
        const auto data = make (counts);
        return file.replaceWithData (data.getData(), data.getSize());
    }
}
