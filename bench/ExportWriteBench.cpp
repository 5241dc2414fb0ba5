// Cost of writing the whole built-in library's clips as the export writes them (each clip aside,
// in batches with one sync each, then put in place, and the new names synced at the end), against the
// floor of that work: the same bytes written to the same files directly, followed by one sync.
// Both write into the same empty folder on the same disk, in turns, in one run; the fastest of the
// rounds of each counts.
//
//     ExportWriteBench [--rounds N] [--folder <path>] [--smoke]
//
// The folder defaults to one beside this program (a build folder lies on a real disk, where a
// temporary folder may be in memory and make every sync free). The clips are rendered once
// beforehand, against eight bars in A minor.
#include "../tools/patchlibrary/LibraryRenderSupport.h"

#include "BenchSupport.h"
#include "foundation/WholeFileWriter.h"
#include "generator/ClipExport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr double ratioTarget = 1.5;


    double millisecondsOf (const std::function<void()>& body)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    void syncFileSystemOf (const juce::File& folder)
    {
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0)
        {
            ::syncfs (descriptor);
            ::close (descriptor);
        }
    }

    // An empty folder whose removal is on the disk already, so that neither side pays for the
    // other's files.
    void emptyFolder (const juce::File& folder)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        syncFileSystemOf (folder);
    }

    // As the export job writes: every clip into the batch, the batch put in place when full and at
    // the end. Returns the files written, or none after a failure.
    juce::Array<juce::File> exportAll (GeneratorModel& generator, const juce::Array<PatchModel*>& patches, const juce::File& folder)
    {
        WholeFileBatch batch;
        for (auto* patch : patches)
        {
            if (ClipExport::add (generator, *patch, folder, batch).failed())
                return {};
            if (batch.isFull() && batch.putInPlace().failed())
                return {};
        }
        if (batch.commit().failed())
            return {};
        return batch.committedFiles();
    }

    bool writeDirectly (const juce::Array<juce::File>& files, const std::vector<juce::MemoryBlock>& bytes, const juce::File& folder)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const auto& file = files.getReference ((int) i);
            file.getParentDirectory().createDirectory();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! out.write (bytes[i].getData(), bytes[i].getSize()))
                return false;
        }
        syncFileSystemOf (folder);
        return true;
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const char* roundsText = bench::argumentAfter (argc, argv, "--rounds");
    const int rounds = smoke ? 1 : juce::jmax (1, roundsText != nullptr ? std::atoi (roundsText) : 5);
    const char* folderText = bench::argumentAfter (argc, argv, "--folder");

    const auto folder = folderText != nullptr
                          ? juce::File::getCurrentWorkingDirectory().getChildFile (folderText)
                          : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
                                .getChildFile ("export-bench-" + juce::String ((int) getpid()));

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PluginModel plugin;
            bench::waitForStartingSound (plugin);
            auto& generator = *plugin.generatorModel;
            generator.exportIntoSubfolders = true;

            const auto progression = patchlibraryrender::libraryProgressions()[1];
            juce::Array<PatchModel*> patches (generator.patchModels.begin(), generator.patchModels.size());
            if (smoke)
                patches.removeRange (10, patches.size());

            std::vector<juce::MemoryBlock> bytes;
            for (auto* patch : patches)
                bytes.push_back (patchlibraryrender::renderToMidiBytes (generator, *patch, progression));

            double fastestExport = 0.0, fastestDirect = 0.0;
            for (int round = 0; round < rounds; ++round)
            {
                juce::Array<juce::File> files;
                emptyFolder (folder);
                const double exportMs = millisecondsOf ([&] { files = exportAll (generator, patches, folder); });
                if (files.size() != patches.size())
                {
                    std::printf ("the export wrote %d of %d clips into %s\n", files.size(), patches.size(),
                                 folder.getFullPathName().toRawUTF8());
                    status = 1;
                    break;
                }

                emptyFolder (folder);
                bool written = false;
                const double directMs = millisecondsOf ([&] { written = writeDirectly (files, bytes, folder); });
                if (! written)
                {
                    std::printf ("cannot write into %s\n", folder.getFullPathName().toRawUTF8());
                    status = 1;
                    break;
                }

                std::printf ("round %d: export %.1f ms, direct write and one sync %.1f ms\n", round + 1, exportMs, directMs);
                fastestExport = round == 0 ? exportMs : std::min (fastestExport, exportMs);
                fastestDirect = round == 0 ? directMs : std::min (fastestDirect, directMs);
            }
            folder.deleteRecursively();

            if (status == 0)
            {
                const double ratio = fastestExport / juce::jmax (0.001, fastestDirect);
                std::printf ("export of %d clips: %.1f ms, direct write and one sync %.1f ms, ratio %.2f\n", patches.size(),
                             fastestExport, fastestDirect, ratio);
                if (! smoke && ratio > ratioTarget)
                    status = 1;
            }
        }
        return status;
    });
}
