#pragma once

// Shared by the fuzz targets: one JUCE message manager for the whole run, checks that end the run
// with a message the way a sanitizer report does, and the conversions of raw input.

#include "JuceIncludes.h"
#include "foundation/OutsideXml.h"
#include "foundation/PlatformServices.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
    // JUCE stays up until the process ends: the targets keep their models in globals, which must
    // not outlive JUCE's singletons when the fuzzer exits.
    inline void initialise()
    {
        static const bool initialised = [] { juce::initialiseJuce_GUI(); return true; }();
        juce::ignoreUnused (initialised);
    }

    inline void check (bool condition, const char* what, const juce::String& detail = {})
    {
        if (condition)
            return;

        std::fprintf (stderr, "FUZZ CHECK FAILED: %s\n%s\n", what, detail.toRawUTF8());
        std::abort();
    }

    // Outside bytes as text, the way every reader of this project takes them: only valid UTF-8
    // becomes a juce::String (JUCE's own conversion trusts its input).
    inline bool textOf (const uint8_t* data, size_t size, juce::String& text)
    {
        if (! OutsideXml::isValidUtf8 (data, size))
            return false;

        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        return true;
    }

    // A step's extra data lists the keys that share a slot newest first, so every reading reverses
    // them and the text alternates between two spellings of one meaning. Each "{...}" group is put
    // into one order of its entries.
    inline juce::String withExtraDataInOneOrder (const juce::String& text)
    {
        juce::String result;
        int start = 0;
        for (;;)
        {
            const int open = text.indexOfChar (start, '{');
            const int close = open < 0 ? -1 : text.indexOfChar (open, '}');
            if (close < 0)
                break;

            juce::StringArray entries;
            entries.addTokens (text.substring (open + 1, close), ")", "");
            entries.removeEmptyStrings (false);
            entries.sort (false);
            result << text.substring (start, open + 1);
            for (const auto& entry : entries)
                result << entry << ")";
            result << "}";
            start = close + 1;
        }
        return result + text.substring (start);
    }

    // Writing a model, reading that and writing again must come back to the same meaning, and after
    // a second round to the same text.
    template <typename ReadThenWrite>
    inline void checkStableWriting (const juce::String& written, ReadThenWrite&& readThenWrite, const char* what)
    {
        const auto second = readThenWrite (written);
        const auto third = readThenWrite (second);
        check (withExtraDataInOneOrder (second) == withExtraDataInOneOrder (written) && third == written, what,
               written + "\n----\n" + second + "\n----\n" + third);
    }

    // The desktop as a headless run sees it: every box dismissed, no file chosen, no menu item,
    // a clipboard of its own. Readers report their errors through message boxes, which would need
    // a display.
    class QuietPlatformServices : public PlatformServices
    {
    public:
        int showPopupMenu (const juce::PopupMenu&, juce::Component*, juce::Rectangle<int>) override { return 0; }
        juce::Array<juce::File> chooseFiles (const FileRequest&) override { return {}; }
        void showMessageBox (juce::MessageBoxIconType, const juce::String&, const juce::String&, const juce::String&,
                             juce::Component*) override {}
        bool showOkCancelBox (juce::MessageBoxIconType, const juce::String&, const juce::String&, const juce::String&,
                              const juce::String&, juce::Component*, juce::ModalComponentManager::Callback* callback) override
        {
            // The framework owns a callback once a box runs and answers after the call returned.
            if (callback != nullptr)
            {
                std::shared_ptr<juce::ModalComponentManager::Callback> owned (callback);
                juce::MessageManager::callAsync ([owned] { owned->modalStateFinished (0); });
            }
            return false;
        }
        int runModalWindow (juce::Component&) override { return 0; }
        void showModalWindow (juce::Component&, std::function<void (int)> onResult) override
        {
            if (onResult)
                juce::MessageManager::callAsync ([onResult] { onResult (0); });
        }
        void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
        juce::String getTextFromClipboard() override { return clipboard; }
        bool dragFileOut (const juce::File&, juce::Component*) override { return false; }
        bool openUrl (const juce::URL&) override { return false; }
        juce::String getPluginFormatName() override { return "Undefined"; }
        // No screen: every editor fits.
        juce::Rectangle<int> getDisplayUserArea (juce::Rectangle<int>) override { return { 0, 0, 100000, 100000 }; }

        juce::String clipboard;
    };

    // Installed for the whole run by the targets whose readers may show a box.
    inline QuietPlatformServices& quietPlatform()
    {
        static QuietPlatformServices services;
        static ScopedPlatformServices scope (services);
        return services;
    }

    // One plug-in model for the whole run, with its data folders below the run's HOME.
    inline PluginModel& sharedModel()
    {
        static PluginModel* const model = []
        {
            initialise();
            LoadSave::initialiseDirectories();
            return new PluginModel();
        }();
        return *model;
    }

    // Model messages are delivered on the message loop; draining it now and then keeps its queue
    // short (JUCE's queue takes quadratic time to drain a long backlog).
    inline void pumpMessagesNowAndThen (int everyInputs = 32)
    {
        static int inputsSincePump = 0;
        if (++inputsSincePump < everyInputs)
            return;

        inputsSincePump = 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The writer's datastring of a text (group blanks taken out, as every reader does), checked to
    // give back exactly that text.
    inline juce::String datastringOf (const juce::String& text, const juce::String& tag)
    {
        const auto datastring = LoadSave::convertStringToDatastring (text, tag).removeCharacters (" ");
        check (text.isEmpty() || LoadSave::isValidDatastring (datastring), "a written datastring is valid", datastring);
        check (LoadSave::convertDatastringToString (datastring) == text, "a datastring gives back its text exactly", text);
        return datastring;
    }

    // The first byte chooses among variants of a target; the rest is the input.
    inline uint8_t takeSelector (const uint8_t*& data, size_t& size)
    {
        if (size == 0)
            return 0;

        const auto selector = data[0];
        ++data;
        --size;
        return selector;
    }

    // The selector and the rest as text; false when the rest is not UTF-8.
    inline bool takeSelectorAndText (const uint8_t* data, size_t size, uint8_t& selector, juce::String& text)
    {
        selector = takeSelector (data, size);
        return textOf (data, size, text);
    }
}
