/*
 * Keeps the results of page scripts in one byte table, so that a page whose key is found can take
 * its result without running its script. On the making side, prepareAll runs the scripts of the
 * given patches and encode sorts the results by key and writes them behind an index. On the using
 * side, install publishes a table, findFor looks a page up in it and takeInto puts the result into
 * the page as a run would have. Writer and Reader share one field list, fieldsOf, so the byte
 * order is stated once. The installed table is the one piece of shared state; its bytes are not
 * copied, and findFor returns nothing until a table is installed.
 */
#include "patches/PreparedPages.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

namespace
{
    using Preset = PageXmlFormat::PagePreset;

    // openTable refuses a table that starts with other bytes. The layout has no other version
    // mark, so a change to the fields or their order needs a new value here, or older tables would
    // be read under the new layout.
    constexpr char magic[4] = { 'H', 'P', 'P', '1' };
    // The four magic bytes and a four-byte count of entries.
    constexpr size_t headerSize = 8;
    // Two hashes of 8 bytes, then page index, script length, offset and size of 4 bytes each: 16 +
    // 16 = 32. encode and indexRecord must both keep to this.
    constexpr size_t indexRecordSize = 32;

    // Eight bytes as a little-endian number, whatever the machine's order, in one load.
    std::uint64_t littleEndian64 (const std::uint8_t* bytes) noexcept
    {
        // Copied rather than read through a cast pointer, because the bytes may lie at an address
        // that is not aligned for a 64-bit number.
        std::uint64_t value = 0;
        std::memcpy (&value, bytes, sizeof (value));
        return (std::uint64_t) juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    }

    // Over the UTF-8 bytes, eight at a time: every render of a built-in page hashes its script,
    // a kilobyte or more. Defined here, so the table never depends on how a library version
    // hashes its strings.
    std::uint64_t hashOf (const char* text, size_t length)
    {
        // The multiplier is odd, so multiplying modulo 2^64 maps different values to different
        // values. These constants and shifts are part of the table's format: with others, the keys
        // stored in an existing table would no longer be found.
        constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ull;
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (text);

        // The length goes into the start value because the tail is padded with zeros: without it,
        // a text and the same text with a zero byte added could give the same tail and the same
        // hash.
        std::uint64_t hash = 14695981039346656037ull ^ length;
        size_t i = 0;
        // For 19 bytes this takes the blocks at 0 and 8 and leaves i at 16, so three bytes remain
        // for the tail.
        for (; i + 8 <= length; i += 8)
        {
            hash = (hash ^ littleEndian64 (bytes + i)) * multiplier;
            // A product carries only upwards; the shift brings the high bits back down so that
            // they affect the low ones too.
            hash ^= hash >> 29;
        }

        // Gathered lowest byte first, as littleEndian64 does, so the hash is the same on every
        // byte order.
        std::uint64_t tail = 0;
        for (size_t shift = 0; i < length; ++i, shift += 8)
            tail |= (std::uint64_t) bytes[i] << shift;

        hash = (hash ^ tail) * multiplier;
        hash ^= hash >> 32;
        hash *= multiplier;
        return hash ^ (hash >> 29);
    }

    //==============================================================================================
    // The values of a step that differ from a new step's, as bits of the byte in front of them.
    namespace StepValues
    {
        // These bits are stored in the table. A further step value needs its own bit here, a place
        // in `all`, a comparison in valuesWrittenOf and a line in fieldsOf.
        constexpr unsigned noteValue = 1, octaveShift = 2, strum = 4, velocity = 8, extraData = 16;
        // The sum of the five bits; the reader takes a byte with a higher bit as damage.
        constexpr unsigned all = 31;
    }

    // Compares with a default-made step, which makes those defaults part of the format: if one
    // changes, the values left out of an existing table are read back as the new default.
    unsigned valuesWrittenOf (const Preset::Step& step)
    {
        const Preset::Step fresh;
        // Velocity is compared by its bits, not as a number: 0.0 and -0.0 are equal as numbers,
        // yet the difference has to be written for the value to come back exactly.
        std::uint64_t bits = 0, freshBits = 0;
        std::memcpy (&bits, &step.velocity, sizeof (bits));
        std::memcpy (&freshBits, &fresh.velocity, sizeof (freshBits));

        return (step.noteValue != fresh.noteValue ? StepValues::noteValue : 0u)
               | (step.octaveShift != fresh.octaveShift ? StepValues::octaveShift : 0u)
               | (step.strum != fresh.strum ? StepValues::strum : 0u)
               | (bits != freshBits ? StepValues::velocity : 0u)
               | (step.extraData != fresh.extraData ? StepValues::extraData : 0u);
    }

    //==============================================================================================
    class Writer
    {
    public:
        // Appends to the caller's vector and keeps a reference to it, so the vector must outlive
        // the writer.
        explicit Writer (std::vector<std::uint8_t>& target) : out (target) {}

        // Lowest byte first on every machine: 0x1234 in two bytes becomes 34 12. Bits above the
        // given width are dropped, so the caller picks a width that holds the value.
        void fixed (std::uint64_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out.push_back ((std::uint8_t) (value >> (8 * i)));
        }

        // Seven bits to a byte, lowest first, with the top bit set while more bytes follow: 300
        // becomes AC 02, and values below 128 take one byte.
        void unsignedNumber (std::uint64_t value)
        {
            while (value >= 0x80)
            {
                out.push_back ((std::uint8_t) (value | 0x80));
                value >>= 7;
            }
            out.push_back ((std::uint8_t) value);
        }

        // Interleaves the signs so that small negative numbers stay short too: 0, -1, 1, -2 become
        // 0, 1, 2, 3. Without this, -1 would be a 64-bit number with every bit set and take ten
        // bytes.
        void number (int value)
        {
            const auto wide = (std::int64_t) value;
            unsignedNumber (((std::uint64_t) wide << 1) ^ (std::uint64_t) (wide >> 63));
        }

        void flag (bool value) { out.push_back (value ? 1 : 0); }

        void bytes (const void* data, size_t length)
        {
            const auto* from = static_cast<const std::uint8_t*> (data);
            for (size_t i = 0; i < length; ++i)
                out.push_back (from[i]);
        }

        void real (double value)
        {
            std::uint64_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            fixed (bits, 8);
        }

        // The length counts UTF-8 bytes, not characters, and no closing zero is written.
        void text (const juce::String& value)
        {
            const char* bytes = value.toRawUTF8();
            const auto length = std::strlen (bytes);
            unsignedNumber (length);
            // The local pointer hides the method of the same name, hence the explicit this.
            this->bytes (bytes, length);
        }

        // The field list of an entry (fieldsOf) writes through these.
        void field (int value) { number (value); }
        void field (bool value) { flag (value); }
        void field (double value) { real (value); }
        void field (const juce::String& value) { text (value); }

        void field (float value)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            fixed (bits, 4);
        }

        template <typename Value>
        void field (const std::optional<Value>& value)
        {
            flag (value.has_value());
            if (value)
                field (*value);
        }

        // Which of the optional fields that follow are written (a few bits).
        template <typename Which>
        unsigned presence (Which&& which)
        {
            // The caller gets the same bits that were written, so the fields it writes next match
            // what the reader will expect.
            const unsigned written = which();
            out.push_back ((std::uint8_t) written);
            return written;
        }

        // The count comes first. Each item must write at least one byte, since Reader::count
        // rejects a count larger than the bytes that are left.
        template <typename Item, typename Fields>
        void items (const std::vector<Item>& list, Fields&& fields)
        {
            unsignedNumber (list.size());
            for (const auto& item : list)
                fields (item);
        }

    private:
        std::vector<std::uint8_t>& out;
    };

    // Reads what Writer wrote; any read past the end marks the reading failed and gives zeros.
    class Reader
    {
    public:
        // Reads in place without a copy, so the bytes must stay valid while the reader is in use.
        Reader (const std::uint8_t* start, size_t size) : at (start), end (start + size) {}

        // Once set, the failure stays, so a caller can read a whole entry and ask once at the end.
        bool failed() const noexcept { return broken; }

        std::uint64_t fixed (int bytes)
        {
            if (! has ((size_t) bytes))
                return 0;
            // A step's velocity is one of these in every step of a page.
            if (bytes == 8)
            {
                // Gives the same value as the byte loop below, in one step.
                const auto value = littleEndian64 (at);
                at += 8;
                return value;
            }
            std::uint64_t value = 0;
            for (int i = 0; i < bytes; ++i)
                value |= (std::uint64_t) *at++ << (8 * i);
            return value;
        }

        std::uint64_t unsignedNumber()
        {
            std::uint64_t value = 0;
            // Shifts of 0, 7, ... 63 allow ten bytes, enough for 64 bits.
            for (int shift = 0; shift < 64; shift += 7)
            {
                if (! has (1))
                    return 0;
                const auto byte = *at++;
                value |= (std::uint64_t) (byte & 0x7f) << shift;
                if ((byte & 0x80) == 0)
                    return value;
            }
            // Ten bytes that all announce another one cannot come from Writer.
            broken = true;
            return 0;
        }

        int number()
        {
            const auto raw = unsignedNumber();
            // Undoes Writer::number: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
            const auto wide = (std::int64_t) (raw >> 1) ^ -(std::int64_t) (raw & 1);
            // Writer::number starts from an int, so a wider value means damaged bytes; it fails
            // here rather than being cut to a wrong number.
            if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            {
                broken = true;
                return 0;
            }
            return (int) wide;
        }

        bool flag()
        {
            if (! has (1))
                return false;
            return *at++ != 0;
        }

        double real()
        {
            const auto bits = fixed (8);
            double value = 0.0;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        juce::String text()
        {
            const auto length = unsignedNumber();
            // Most steps carry no extra data.
            if (length == 0 || ! has ((size_t) length))
                return {};
            const auto* start = reinterpret_cast<const char*> (at);
            at += length;
            return juce::String::fromUTF8 (start, (int) length);
        }

        // A count of items that each take at least one byte.
        size_t count()
        {
            const auto value = unsignedNumber();
            // Checked before the list is resized, so a damaged count cannot ask for memory far
            // beyond what the table could fill.
            if (value > (std::uint64_t) (end - at))
            {
                broken = true;
                return 0;
            }
            return (size_t) value;
        }

        // The field list of an entry (fieldsOf) reads through these.
        void field (int& value) { value = number(); }
        void field (bool& value) { value = flag(); }
        void field (double& value) { value = real(); }
        void field (juce::String& value) { value = text(); }

        void field (float& value)
        {
            const auto bits = (std::uint32_t) fixed (4);
            std::memcpy (&value, &bits, sizeof (value));
        }

        template <typename Value>
        void field (std::optional<Value>& value)
        {
            // An absent value must end empty, whatever the optional held before.
            value.reset();
            if (flag())
                field (value.emplace());
        }

        // The fields that are not written keep what a new item holds: the lists are read into new
        // items only.
        template <typename Which>
        unsigned presence (Which&&)
        {
            if (! has (1))
                return 0;
            // The stored byte decides which fields follow, so the function passed in is not called
            // when reading.
            const unsigned written = *at++;
            // An unknown bit would stand for bytes of unknown length, and everything after them
            // would be read from the wrong place.
            if ((written & ~StepValues::all) != 0)
                broken = true;
            return written;
        }

        template <typename Item, typename Fields>
        void items (std::vector<Item>& list, Fields&& fields)
        {
            // Clearing first makes resize create every item anew; items kept from an earlier use
            // would show old values where a field is not written.
            list.clear();
            list.resize (count());
            for (auto& item : list)
                fields (item);
        }

    private:
        bool has (size_t bytes)
        {
            // Compares with the bytes left instead of computing at + bytes, which a damaged length
            // could push far past the end.
            if (! broken && (size_t) (end - at) >= bytes)
                return true;
            broken = true;
            return false;
        }

        const std::uint8_t* at;
        const std::uint8_t* end;
        bool broken = false;
    };

    //==============================================================================================
    // Every field of an entry in the order of its bytes, for writing (a const result and a Writer)
    // and for reading (a Reader): the two directions cannot come apart.
    template <typename Io, typename Result>
    void fieldsOf (Io& io, Result& result)
    {
        io.field (result.pitch);
        io.field (result.velocity);
        io.field (result.input);
        io.field (result.velocityBoost);

        auto& preset = result.preset;
        io.field (preset.patternTriggerType);
        io.field (preset.tags);
        io.field (preset.inputTransform);
        io.field (preset.arpType);

        io.items (preset.patterns, [&io] (auto& pattern)
        {
            // A pattern that is not carried is a default one: its place is all there is to it.
            io.field (pattern.carried);
            // When reading, `carried` has just been filled from the table, so both directions take
            // the same way out here and such a pattern costs one byte.
            if (! pattern.carried)
                return;

            io.field (pattern.active);
            io.field (pattern.hasBeenTouched);
            io.field (pattern.weight);
            io.field (pattern.startHere);
            io.field (pattern.inputSource);
            io.field (pattern.repeat);
            io.field (pattern.inputTransform);
            io.field (pattern.octShift);
            io.field (pattern.gate);
            io.field (pattern.mode);
            io.field (pattern.noteLength);
            io.field (pattern.length);

            io.items (pattern.steps, [&io] (auto& step)
            {
                // Most steps are holds and stops, whose values are a new step's: a byte says
                // which values follow, and the others stay as a new step has them.
                io.field (step.stepType);
                // A step that differs in note value and velocity has 1 + 8 = 9 here, followed by
                // those two values in that order. When nothing differs, the step ends with a 0
                // byte.
                const auto written = io.presence ([&step] { return valuesWrittenOf (step); });
                if (written & StepValues::noteValue)
                    io.field (step.noteValue);
                if (written & StepValues::octaveShift)
                    io.field (step.octaveShift);
                if (written & StepValues::strum)
                    io.field (step.strum);
                if (written & StepValues::velocity)
                    io.field (step.velocity);
                if (written & StepValues::extraData)
                    io.field (step.extraData);
            });
        });
    }

    void writeResult (Writer& w, const PreparedPages::Result& result)
    {
        fieldsOf (w, result);
    }

    std::optional<PreparedPages::Result> readResult (Reader& r)
    {
        PreparedPages::Result result;
        fieldsOf (r, result);
        // An entry is taken whole or not at all: after a failure, the fields filled so far may
        // hold zeros in place of real values.
        if (r.failed())
            return std::nullopt;
        return result;
    }

    //==============================================================================================
    struct Table
    {
        // Points into the caller's bytes and owns nothing.
        const std::uint8_t* data = nullptr;
        size_t size = 0;
        size_t entries = 0;
    };

    // Checks the header and that the index and every entry's bytes lie inside the table.
    std::optional<Table> openTable (const void* data, size_t size)
    {
        if (data == nullptr || size < headerSize || std::memcmp (data, magic, sizeof (magic)) != 0)
            return std::nullopt;

        Table table { static_cast<const std::uint8_t*> (data), size, 0 };
        Reader header (table.data + sizeof (magic), headerSize - sizeof (magic));
        table.entries = (size_t) header.fixed (4);
        // Dividing avoids a product that could overflow: a table of 100 bytes has room for (100 -
        // 8) / 32 = 2 records. This bounds the index; the place of an entry's own bytes is checked
        // by find when it picks that entry.
        if (table.entries > (size - headerSize) / indexRecordSize)
            return std::nullopt;
        return table;
    }

    struct IndexRecord
    {
        PreparedPages::Key key;
        size_t offset = 0;
        size_t size = 0;
    };

    // Needs i below table.entries; openTable has then made sure that the record lies inside the
    // table, so the reader's failure flag is not asked. The fields come in the order in which
    // encode writes them.
    IndexRecord indexRecord (const Table& table, size_t i)
    {
        Reader r (table.data + headerSize + i * indexRecordSize, indexRecordSize);
        IndexRecord record;
        record.key.nameHash = r.fixed (8);
        record.key.scriptHash = r.fixed (8);
        record.key.pageIndex = (std::uint32_t) r.fixed (4);
        record.key.scriptLength = (std::uint32_t) r.fixed (4);
        record.offset = (size_t) r.fixed (4);
        record.size = (size_t) r.fixed (4);
        return record;
    }

    // A null data pointer means that no table is installed.
    struct Installed
    {
        std::atomic<const void*> data { nullptr };
        std::atomic<size_t> size { 0 };
    };

    // Constant-initialised, so a static constructor of another file may install before this
    // file's own static constructors have run.
    Installed installed;
}

//==================================================================================================
bool PreparedPages::Key::operator== (const Key& other) const noexcept
{
    return nameHash == other.nameHash && scriptHash == other.scriptHash && pageIndex == other.pageIndex
           && scriptLength == other.scriptLength;
}

bool PreparedPages::Key::operator< (const Key& other) const noexcept
{
    // encode sorts by this order and find searches by it, so a change here makes lookups miss in
    // tables that were written before.
    return std::tie (nameHash, scriptHash, pageIndex, scriptLength)
           < std::tie (other.nameHash, other.scriptHash, other.pageIndex, other.scriptLength);
}

// A script edited by even one character gets another key and no longer finds its old entry. The
// patch name counts too: the same script under another name needs an entry of its own.
PreparedPages::Key PreparedPages::keyOf (const juce::String& patchName, int pageIndex, const juce::String& script)
{
    const char* name = patchName.toRawUTF8();
    const char* text = script.toRawUTF8();
    const auto scriptBytes = std::strlen (text);

    Key key;
    key.nameHash = hashOf (name, std::strlen (name));
    key.scriptHash = hashOf (text, scriptBytes);
    key.pageIndex = (std::uint32_t) pageIndex;
    key.scriptLength = (std::uint32_t) scriptBytes;
    return key;
}

std::vector<std::uint8_t> PreparedPages::encode (std::vector<std::pair<Key, Result>> entries)
{
    // A stable sort keeps equal keys in the order they were given, so the entry that survives the
    // next step is the first one the caller passed.
    std::stable_sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    // One entry per key: the first of equal keys is the one a lookup would find anyway.
    entries.erase (std::unique (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first == b.first; }),
                   entries.end());

    std::vector<std::uint8_t> payload;
    // Start and size of each entry within the payload. The entries are encoded before the index
    // because their sizes are known only afterwards.
    std::vector<std::pair<size_t, size_t>> places;
    {
        Writer w (payload);
        for (const auto& entry : entries)
        {
            const auto start = payload.size();
            writeResult (w, entry.second);
            places.emplace_back (start, payload.size() - start);
        }
    }

    std::vector<std::uint8_t> table;
    Writer w (table);
    w.bytes (magic, sizeof (magic));
    w.fixed (entries.size(), 4);

    // Offsets in the index count from the start of the table, so this is added to each place: with
    // three entries the payload starts at 8 + 3 * 32 = 104.
    const auto payloadStart = headerSize + entries.size() * indexRecordSize;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& key = entries[i].first;
        w.fixed (key.nameHash, 8);
        w.fixed (key.scriptHash, 8);
        w.fixed (key.pageIndex, 4);
        w.fixed (key.scriptLength, 4);
        w.fixed (payloadStart + places[i].first, 4);
        w.fixed (places[i].second, 4);
    }

    w.bytes (payload.data(), payload.size());
    return table;
}

// Keeps the pointer, not a copy: the bytes must stay alive and unchanged while they are installed.
// A table that openTable refuses, null included, also removes the one installed before.
void PreparedPages::install (const void* data, size_t size)
{
    if (! openTable (data, size))
    {
        data = nullptr;
        size = 0;
    }

    // The size is stored first and find loads the pointer first, so a thread that sees the pointer
    // of a first install also sees its size.
    installed.size.store (size);
    installed.data.store (data);
}

bool PreparedPages::isInstalled()
{
    return installed.data.load() != nullptr;
}

// Works on the bytes it is given, without touching the installed table, so a freshly encoded table
// can be searched before it is installed.
std::optional<PreparedPages::Result> PreparedPages::find (const void* data, size_t size, const Key& key)
{
    const auto table = openTable (data, size);
    if (! table)
        return std::nullopt;

    // The index is sorted by key: a binary search over it, nothing decoded but the one entry.
    size_t low = 0, high = table->entries;
    // Ends with low at the first record whose key is not less than the one sought, or at the
    // number of entries when there is none.
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (indexRecord (*table, middle).key < key)
            low = middle + 1;
        else
            high = middle;
    }

    // The key is greater than every stored one, or the table has no entries.
    if (low == table->entries)
        return std::nullopt;

    const auto record = indexRecord (*table, low);
    // The search may stop at a neighbouring key, hence the comparison. The offset is checked
    // before it is subtracted, because the unsigned difference would otherwise wrap round to a
    // huge size.
    if (! (record.key == key) || record.offset > table->size || record.size > table->size - record.offset)
        return std::nullopt;

    Reader reader (table->data + record.offset, record.size);
    return readResult (reader);
}

std::optional<PreparedPages::Result> PreparedPages::find (const Key& key)
{
    const auto* data = installed.data.load();
    if (data == nullptr)
        return std::nullopt;
    return find (data, installed.size.load(), key);
}

std::optional<PreparedPages::Result> PreparedPages::findFor (const PatchPageModel& page)
{
    // Only pages of the built-in library are looked up, and none in developer mode.
    if (page.patchModel == nullptr || page.pluginModel == nullptr || ! page.patchModel->fromBuiltInLibrary
        || page.pluginModel->developerMode || ! isInstalled())
        return std::nullopt;

    // The key uses the patch's unique name, number included, so an entry is found only when the
    // library gives the patch the same name as when the table was made.
    return find (keyOf (page.patchModel->name, page.pageIndex, page.script));
}

// Leaves the page as a run of its script would, except that no XML is kept. With `generated` set,
// a later generateQorStringEtcFromOriginalScript does nothing.
void PreparedPages::takeInto (PatchPageModel& page, Result result)
{
    page.preset = std::make_unique<PageXmlFormat::PagePreset> (std::move (result.preset));
    // XML from an earlier run would no longer belong to the preset just stored.
    page.pageXml.reset();
    page.generated = true;
    page.readRenderInputs = false;

    // An empty optional means that the script does not write the field, so the page keeps the
    // value it had, just as in a real run.
    if (result.pitch)
        page.pitch = *result.pitch;
    if (result.velocity)
        page.velocity = *result.velocity;
    if (result.input)
        page.input = *result.input;
    // The gain belongs to the patch rather than the page, so it is set there.
    if (result.velocityBoost && page.patchModel != nullptr)
        page.patchModel->velocityBoost = *result.velocityBoost;
}

//==================================================================================================
std::optional<PreparedPages::Result> PreparedPages::prepare (PatchPageModel& page)
{
    if (page.patchModel == nullptr || page.pluginModel == nullptr)
        return std::nullopt;

    auto& patch = *page.patchModel;
    // Kept so that a field the script does not write can be given back its value after the trial
    // runs.
    const auto pitch = page.pitch;
    const auto velocity = page.velocity;
    const auto input = page.input;
    const auto velocityBoost = patch.velocityBoost;

    // A field that the run writes ends equal after both runs; one that it leaves keeps the
    // differing starting value of each.
    struct Fields
    {
        int pitch;
        juce::String velocity, input;
        float velocityBoost;
    };

    const auto runFrom = [&] (const Fields& start)
    {
        page.pitch = start.pitch;
        page.velocity = start.velocity;
        page.input = start.input;
        patch.velocityBoost = start.velocityBoost;
        // Without this the second run would do nothing and each field would simply keep its second
        // starting value.
        page.generated = false;
        page.generateQorStringEtcFromOriginalScript();
        return Fields { page.pitch, page.velocity, page.input, patch.velocityBoost };
    };

    // The starts differ in every field. A script that sets the pitch to 2 ends with 2 both times,
    // so 2 is stored; one that leaves it ends with the lowest and the highest int, so nothing is.
    // The literals are split because the f of "first" is a hex digit and would be read as part of
    // the escape.
    const auto first = runFrom ({ std::numeric_limits<int>::min(), "\x01" "first", "\x01" "first", -1.0f });
    const auto second = runFrom ({ std::numeric_limits<int>::max(), "\x01" "second", "\x01" "second", -2.0f });

    Result result;
    if (first.pitch == second.pitch)
        result.pitch = second.pitch;
    if (first.velocity == second.velocity)
        result.velocity = second.velocity;
    if (first.input == second.input)
        result.input = second.input;
    if (first.velocityBoost == second.velocityBoost)
        result.velocityBoost = second.velocityBoost;

    // Done before the checks below, so that a page refused there does not keep a starting value of
    // the trial runs either.
    page.pitch = result.pitch.value_or (pitch);
    page.velocity = result.velocity.value_or (velocity);
    page.input = result.input.value_or (input);
    patch.velocityBoost = result.velocityBoost.value_or (velocityBoost);

    // A result that depends on the length or event positions of one render would be wrong for the
    // next, so such a page gets no entry.
    if (! page.generated || page.readRenderInputs || page.preset == nullptr)
        return std::nullopt;

    // A copy, since the page keeps its own preset.
    result.preset = *page.preset;
    return result;
}

// Runs every page's script twice through prepare, so the patches must be ready for their scripts
// to run. Pages that give no result are left out, and a lookup for them finds nothing. The order
// does not matter, as encode sorts.
std::vector<std::pair<PreparedPages::Key, PreparedPages::Result>> PreparedPages::prepareAll (const juce::Array<PatchModel*>& patches)
{
    std::vector<std::pair<Key, Result>> entries;
    for (auto* patch : patches)
        for (auto* page : patch->pages)
            if (auto result = prepare (*page))
                entries.emplace_back (keyOf (patch->name, page->pageIndex, page->script), std::move (*result));
    return entries;
}
