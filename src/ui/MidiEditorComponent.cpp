/*
 * Draws the converter model's notes, curves and range markers on a time and pitch grid, and turns
 * mouse, key and drop input into changes of that model. Painting works out the layout from the
 * view's own copies of time signature, key range and bar count, and leaves rectangles and the
 * timeline's size behind. The mouse handlers read those stored values to find a note or marker and
 * to turn pixels back into ticks, so they depend on a painting having run since the layout last
 * changed. Notes, selection, current group and copied settings live in the model; the view keeps
 * just the layout and the state of a drag.
 */
#include "ui/MidiEditorComponent.h"

#include "converter/MidiConverterModel.h"
#include "converter/MidiConverterNoteMenu.h"
#include "foundation/PlatformServices.h"
#include "plugin/PluginModel.h"
#include "ui/WidgetTools.h"

#include <cmath>

namespace
{
    // Indexed by group id. colourForGroup takes its upper limit from the array's size, so a colour
    // added here widens the range of ids that get their own colour.
    const juce::uint32 groupColours[] = { 0xffe9325f, 0xfff58231, 0xffffe119, 0xffbfef45, 0xff3cb44b,
                                          0xff42d4f4, 0xff4363d8, 0xff911eb4, 0xfff032e6, 0xffa9a9a9 };

    constexpr int headerHeight = 25;

    // Cut towards zero into a range that pixel arithmetic cannot overflow.
    int toPixel (double value)
    {
        // Casting NaN, infinity or a value too large for an int is undefined in C++, so all three
        // are dealt with before the cast. The cast drops the fraction: 3.9 gives 3 and -3.9 gives
        // -3.
        if (! std::isfinite (value))
            return 0;
        return (int) juce::jlimit (-1.0e8, 1.0e8, value);
    }

    bool isBlackKey (int pitch)
    {
        // The remainder of a negative number is negative in C++, so 12 is added and the remainder
        // taken again: -2 becomes 10, a black key.
        switch (((pitch % 12) + 12) % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }

    bool within (juce::Rectangle<int> area, int x, int y)
    {
        // Points on the right and bottom edge count as inside, unlike in
        // juce::Rectangle::contains.
        return x >= area.getX() && x <= area.getRight() && y >= area.getY() && y <= area.getBottom();
    }
}

MidiEditorComponent::MidiEditorComponent (PluginModel* model)
    : pluginModel (model),
      midiConverterModel (model->midiConverterModel.get())
{
    // Starting values only; the model is dereferenced here, so neither it nor its converter model
    // may be null.
    numerator = midiConverterModel->numerator;
    denominator = midiConverterModel->denominator;
    lowestNoteShown = midiConverterModel->lowestNoteShown;
    highestNoteShown = midiConverterModel->highestNoteShown;
    numberOfBars = midiConverterModel->numberOfBars;
    setWantsKeyboardFocus (true);
}

MidiEditorComponent::~MidiEditorComponent() = default;

juce::Colour MidiEditorComponent::colourForGroup (int groupId)
{
    // Ungrouped notes carry the id -1 and so fall through to the grey.
    if (groupId >= 0 && groupId < (int) std::size (groupColours))
        return juce::Colour (groupColours[groupId]);
    return juce::Colour (0xff505050);
}

//==================================================================================================
// Painting

void MidiEditorComponent::paint (juce::Graphics& g)
{
    // The model's note list alone decides between the two views, so an import with curves but no
    // notes still shows the hint.
    if (midiConverterModel->notes.isEmpty())
        paintDropHint (g);
    else
        paintRoll (g);
}

void MidiEditorComponent::paintDropHint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (isFileDragOver ? juce::Colours::white.withAlpha ((juce::uint8) 0x1a)
                                : juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (4.2f, 4.2f, juce::jmax (0.0f, w - 8.4f), juce::jmax (0.0f, h - 8.4f), 3.5f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (14.0f);
    g.drawMultiLineText ("Drop a MIDI file here to import data.", 0, getHeight() / 2, getWidth(), juce::Justification::centred);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (2.8f, 2.8f, juce::jmax (0.0f, w - 5.6f), juce::jmax (0.0f, h - 5.6f), 3.5f, 3.5f,
                                 true, true, true, true);
    const float dashes[] = { 2.0f, 2.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}

void MidiEditorComponent::paintRoll (juce::Graphics& g)
{
    const auto& model = *midiConverterModel;
    const int w = getWidth(), h = getHeight();

    // The copies may hold anything the window handed over; none of them may divide by zero.
    const int bars = juce::jmax (1, numberOfBars);
    const int beatsPerBar = juce::jmax (1, numerator);
    const int lowest = lowestNoteShown;
    // Raising the top to at least the bottom key gives one row or more, so the division by rows is
    // sound.
    const int highest = juce::jmax (lowestNoteShown, highestNoteShown);

    const int rows = highest - lowest + 1;
    // The 26 is the header plus the line of one pixel under it. With h = 326 and keys 36 to 60
    // there are 25 rows of 300 / 25 = 12 pixels, so rollHeight is 300 and rollBottom 325. The
    // minimum of one pixel means that a very low view lets the roll run past its bottom edge.
    const int rowHeight = juce::jmax (1, (int) ((h - 26) / (double) rows));
    const int noteHeight = juce::jmax (1, rowHeight - 1);
    const int rollHeight = rows * rowHeight;
    const int rollBottom = rollHeight + headerHeight;
    const double barWidth = w / (double) bars;
    const double beatWidth = barWidth / beatsPerBar;
    // Rows are counted upwards from the bottom. In the example above key 36 starts at 325 - 12 =
    // 313 and key 60 at 325 - 300 = 25, right under the header.
    const auto rowTop = [&] (int pitch) { return toPixel (rollBottom - (pitch - lowest + 1) * (double) rowHeight); };

    // This comes to 96 ticks per quarter note: 4/4 gives 4 * 4 * 24 * 1 = 384, and 6/8 gives 6 * 8
    // * 24 * 0.25 = 288. A denominator of zero or less gives 0, which the checks on lengthInTicks
    // below rely on.
    const int ticksPerBar = denominator > 0 ? toPixel (numerator * denominator * 24 * std::pow (4.0 / denominator, 2.0)) : 0;
    const int lengthInTicks = toPixel ((double) ticksPerBar * bars);
    // Kept for mouseDrag, which reverses the mapping of xOf; a change to either has to be made in
    // both.
    timelineStartX = 0;
    timelineEndX = w;
    timelineLengthInTicks = lengthInTicks;
    // With four bars of 4/4, 1536 ticks, in a width of 800, tick 384 lands on x = 200. The length
    // must not be zero, so the callers below sit behind a check of it.
    const auto xOf = [lengthInTicks, w] (double tick) { return toPixel (tick / lengthInTicks * w); };

    g.fillAll (juce::Colour (0xff808080));
    g.setColour (juce::Colour (0xff6c6f7c));
    g.fillRect (0, 0, w, headerHeight);
    g.setColour (juce::Colour (0xff202020));
    g.fillRect (0, headerHeight, w, 1);

    // Bar numbers: a bar narrower than a pixel has no room for its number.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    if ((int) barWidth >= 1)
        for (int bar = 0; bar < bars; ++bar)
            g.drawText (juce::String (bar + 1), (int) (bar * barWidth + 5), 0, (int) barWidth, headerHeight,
                        juce::Justification::centredLeft, true);

    for (int pitch = lowest; pitch <= highest; ++pitch)
    {
        const auto key = juce::Colour (isBlackKey (pitch) ? 0xff909098 : 0xffa0a0a8);
        // Octaves alternate between two strengths of tint: keys 48 to 59 get 0.02 and keys 60 to
        // 71 get 0.08.
        g.setColour (key.withSaturation ((pitch / 12) % 2 == 0 ? 0.02f : 0.08f));
        // Filling noteHeight instead of the full row height leaves one pixel of background between
        // rows that are at least two pixels high.
        g.fillRect (0, rowTop (pitch), w, noteHeight);
    }

    // Bar and beat lines. When bars or beats are packed tighter than a pixel, each pixel column is
    // drawn once, so that a file of absurd length cannot stall the painting.
    g.setColour (juce::Colour (0xcc202020));
    const float dashes[] = { 2.0f, 2.0f };
    // Starts off the view so that the first bar's line at x = 0 is not taken for a repeat. At a
    // bar width of 0.25, bars 0 to 3 all fall on x = 0 and one line is drawn for them.
    int lastLineX = -1;
    for (int bar = 0; bar < bars; ++bar)
    {
        const int x = (int) (bar * barWidth);
        if (barWidth < 1.0 && x == lastLineX)
            continue;
        lastLineX = x;
        g.drawDashedLine (juce::Line<float> ((float) x, 0.0f, (float) x, (float) rollBottom), dashes, 2, 1.0f);
    }

    g.setColour (juce::Colour (0x1a202020));
    // Beats closer together than a pixel are left out altogether. The inner loop starts at 1
    // because beat 0 is the bar line drawn above.
    if (rollHeight > 0 && beatWidth >= 1.0)
        for (int bar = 0; bar < bars; ++bar)
            for (int beat = 1; beat < beatsPerBar; ++beat)
                g.fillRect ((int) (beat * beatWidth + (int) (bar * barWidth) - 1), headerHeight, 1, rollHeight);

    if (lengthInTicks != 0)
    {
        g.setFont (juce::jmin (12.0f, 0.7f * (float) noteHeight));
        for (auto* note : model.notes)
        {
            // Cleared before the key range test, so that findNoteAt passes over a note outside the
            // shown keys instead of using bounds from an earlier painting.
            note->isDrawn = false;
            note->drawnLeft = note->drawnTop = note->drawnRight = note->drawnBottom = -1;
            if (note->noteNumber < lowest || note->noteNumber > highest)
                continue;

            const int x1 = xOf (note->startInTicks), x2 = xOf (note->endInTicks), y = rowTop (note->noteNumber);
            // One pixel less than the span, so that notes following each other directly stay
            // apart: from x1 = 200 to x2 = 300 the fill is 99 pixels wide.
            const int width = x2 - x1 - 1;
            g.setColour (colourForGroup (note->groupId));
            g.fillRect (x1, y, width, noteHeight);

            if (note == model.currentlySelectedNote)
            {
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
                g.drawRect (juce::Rectangle<int> (x1, y, width, noteHeight).toFloat(), 2.0f);
            }

            if (note->groupId != -1)
            {
                g.setColour (juce::Colours::white);
                // The width is raised to at least 5 before the margin of 4 comes off, so the text
                // area stays one pixel wide or more even on a tiny note.
                g.drawText (note->getString (0, 127), x1 + 2, y, juce::jmax (width, 5) - 4, noteHeight,
                            juce::Justification::centredLeft, true);
            }

            // These bounds are what the mouse handlers see through findNoteAt, so they must follow
            // any change to the rectangle filled above.
            note->isDrawn = true;
            note->drawnLeft = x1;
            note->drawnRight = x2 - 1;
            note->drawnTop = y;
            note->drawnBottom = y + noteHeight;
        }
    }

    // Controller and pitch-bend curves; their x divides by the length like the notes'.
    if (lengthInTicks >= 1)
    {
        // One pass over all points for each controller, picking out its own, so that each gets a
        // separate path. The path joins the points in the order of the model's list.
        for (const int number : model.usedControllerNumbers)
        {
            juce::Path path;
            const MidiConverterCcAndPitchModel* first = nullptr;
            int lastX = 0;
            for (const auto* point : model.ccAndPitchPoints)
            {
                if (point->controllerNumber != number)
                    continue;

                const int x = xOf (point->positionInTicks);
                // A value of 64 out of 127 is about 0.504 of the way up: with rollBottom 325 and
                // rollHeight 300, y is 173. Without a positive maximum the point sits on the
                // bottom line.
                const double fraction = point->maxValue > 0 ? point->value / (double) point->maxValue : 0.0;
                const int y = toPixel (rollBottom - fraction * rollHeight);
                g.setColour (juce::Colour (point->colour).withAlpha ((juce::uint8) 0xb2));
                g.fillRect (x - 2, y - 2, 4, 4);

                if (first == nullptr)
                {
                    first = point;
                    if (number == MidiConverterImport::sustainController)
                    {
                        // The sustain curve starts on the bottom line and returns to it below,
                        // which makes it a closed area to fill; the other curves stay open and are
                        // stroked.
                        path.startNewSubPath ((float) x, (float) rollBottom);
                        path.lineTo ((float) x, (float) y);
                    }
                    else
                    {
                        path.startNewSubPath ((float) x, (float) y);
                    }
                }
                else
                {
                    path.lineTo ((float) x, (float) y);
                }
                lastX = x;
            }

            // A controller that is listed but has no points has no colour to take and no path to
            // draw.
            if (first == nullptr)
                continue;

            if (number == MidiConverterImport::sustainController)
            {
                // Drops straight down from the last point, so the closing edge runs along the
                // bottom line.
                path.lineTo ((float) lastX, (float) rollBottom);
                path.closeSubPath();
                g.setColour (juce::Colour (first->colour).withAlpha ((juce::uint8) 0x33));
                g.fillPath (path);
            }
            else
            {
                g.setColour (juce::Colour (first->colour).withAlpha ((juce::uint8) 0x99));
                g.strokePath (path, juce::PathStrokeType (2.0f));
            }
        }

        // The start marker reaches 20 pixels to the right of its position and the end marker 20 to
        // the left, so both lie inside the range. With the end at x = 800 its area runs from 780
        // to 800.
        const int startX = xOf (model.startPositionInTicks), endX = xOf (model.endPositionInTicks);
        startMarkerArea = { startX, 0, 20, 22 };
        endMarkerArea = { endX - 20, 0, 20, 22 };
        for (const auto& area : { startMarkerArea, endMarkerArea })
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
            g.fillRect (area);
            g.setColour (juce::Colours::black);
            g.drawRect (area.toFloat(), 1.0f);
        }
        g.fillRect (startMarkerArea.getX() - 1, 0, 2, headerHeight);
        // The left edge of the area plus 19 is one pixel before the end position, so this bar of
        // two pixels straddles it as the other does at the start.
        g.fillRect (endMarkerArea.getX() + 19, 0, 2, headerHeight);
    }
    else
    {
        startMarkerArea = {};
        endMarkerArea = {};
    }

    // Covers what is left of the view below the roll; when the rows fill the height there is
    // nothing to cover.
    if (h - rollHeight > headerHeight)
    {
        g.setColour (juce::Colour (0xff434343));
        g.fillRect (0, rollBottom, w, h - rollHeight - headerHeight);
        g.setColour (juce::Colour (0xff202020));
        g.fillRect (0, rollBottom - 1, w, 1);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (12.0f);
    // More than 45 means over 20 pixels free below the roll once the header's 25 are taken off,
    // enough for the file name. Otherwise the name is written over the lowest part of the roll.
    if (h - rollHeight > 45)
        g.drawText (model.midiFileName, 10, rollBottom, 300, h - rollHeight - headerHeight, juce::Justification::centredLeft, true);
    else
        g.drawText (model.midiFileName, 10, rollHeight, 300, 20, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff202020));
    g.drawRect (juce::Rectangle<int> (0, 0, w, h).toFloat(), 1.0f);
}

//==================================================================================================
// Mouse and keys

MidiConverterNoteModel* MidiEditorComponent::findNoteAt (int x, int y) const
{
    // A note the last painting left out keeps the bounds -1, which a drag beyond the top-left
    // corner would otherwise still reach.
    for (auto* note : midiConverterModel->notes)
        if (note->isDrawn && note->drawnLeft <= x && x <= note->drawnRight && note->drawnTop <= y && y <= note->drawnBottom)
            return note;
    return nullptr;
}

void MidiEditorComponent::selectAndGroup (MidiConverterNoteModel& note, int groupId)
{
    // Every mouse action on a note comes through here, so selecting and grouping go together; the
    // id -1 takes the note out of its group.
    midiConverterModel->setCurrentlySelectedNote (&note);
    note.setGroupId (groupId);
}

void MidiEditorComponent::mouseDown (const juce::MouseEvent& event)
{
    const int x = event.x, y = event.y;
    // Reset on each press, so a drag that starts on a note or on empty space counts as a drag
    // across notes.
    dragMode = 0;

    // The markers are tested before the notes, and the start marker first, so it is the one taken
    // where the two overlap.
    if (within (startMarkerArea, x, y))
    {
        dragMode = 1;
        // Remembers where inside the marker it was grabbed; mouseDrag subtracts this, so the start
        // marker keeps its place under the pointer.
        dragOffsetX = x - startMarkerArea.getX();
        return;
    }

    if (within (endMarkerArea, x, y))
    {
        dragMode = 2;
        dragOffsetX = x - endMarkerArea.getX() + endMarkerArea.getWidth();
        return;
    }

    auto* note = findNoteAt (x, y);
    if (note == nullptr)
        return;

    // Runs for the right button too, so the note is already selected and in the current group when
    // its menu is built.
    selectAndGroup (*note, midiConverterModel->currentGroupId);
    juce::PopupMenu::dismissAllActiveMenus();

    if (event.mods.isRightButtonDown())
        showNoteMenu (*note);
}

void MidiEditorComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (dragMode == 1 || dragMode == 2)
    {
        // Before the first painting of the roll there is no timeline to measure against.
        if (timelineEndX == timelineStartX)
            return;

        // The reverse of xOf: with 1536 ticks over 800 pixels, a pointer at 205 and an offset of 5
        // give 200 / 800 * 1536 = 384. The cast to double comes before the multiplication, so a
        // long file cannot overflow an int here.
        const double tick = timelineLengthInTicks * (double) ((event.x - dragOffsetX) - timelineStartX)
                            / (timelineEndX - timelineStartX);
        const int t = toPixel (tick);

        if (dragMode == 2)
            midiConverterModel->setEndPositionInTicks (t);
        else
            midiConverterModel->setStartPositionInTicks (t);

        // The marker areas are set while painting, so the marker moves on screen, and can be
        // grabbed at its new place, after this repaint.
        repaint();
        return;
    }

    // Runs for each drag event, so the notes met on the way join the group one after another.
    if (dragMode == 0)
        if (auto* note = findNoteAt (event.x, event.y))
            selectAndGroup (*note, midiConverterModel->currentGroupId);
}

void MidiEditorComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The press that belongs to the double click has already put the note into the current group
    // through mouseDown; this comes later and undoes it.
    if (auto* note = findNoteAt (event.x, event.y))
        selectAndGroup (*note, -1);
}

bool MidiEditorComponent::keyPressed (const juce::KeyPress& key)
{
    auto* note = midiConverterModel->currentlySelectedNote;
    // Returning false leaves the key to other components when there is no note to act on.
    if (note == nullptr)
        return false;

    // The flags are compared whole, so Shift or Alt held as well rules the shortcut out. Mouse
    // buttons are removed first, as one held down would spoil the comparison. Command and Control
    // are separate flags on macOS, and either is accepted.
    const auto modifiers = key.getModifiers().withoutMouseButtons().getRawFlags();
    const bool onlyCommandOrControl = modifiers == juce::ModifierKeys::commandModifier || modifiers == juce::ModifierKeys::ctrlModifier;
    // Lower case makes the test independent of whether the key code arrives as 'C' or 'c'.
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (onlyCommandOrControl && letter == 'c')
    {
        // The settings go into a store in the model, not a reference to the note, so paste works
        // from that store whichever note is selected by then.
        midiConverterModel->copiedNoteSettings.copySettingsFromOtherNote (*note);
        return true;
    }

    if (onlyCommandOrControl && letter == 'v')
    {
        note->copySettingsFromOtherNote (midiConverterModel->copiedNoteSettings);
        return true;
    }

    return false;
}

void MidiEditorComponent::showNoteMenu (MidiConverterNoteModel& note)
{
    const MidiConverterNoteMenu menuModel (note);

    // A lambda cannot name itself, so it is held in a std::function and calls itself through the
    // reference; fill has to outlive each call.
    std::function<void (juce::PopupMenu&, const std::vector<MidiConverterNoteMenu::Entry>&)> fill;
    fill = [&fill] (juce::PopupMenu& menu, const std::vector<MidiConverterNoteMenu::Entry>& entries)
    {
        using Kind = MidiConverterNoteMenu::Entry::Kind;
        for (const auto& entry : entries)
        {
            if (entry.kind == Kind::separator)
                menu.addSeparator();
            else if (entry.kind == Kind::item)
                menu.addItem (entry.id, entry.text, true, entry.ticked);
            else
            {
                // The submenu is filled before it is added, because addSubMenu takes the menu by
                // value and later items would not reach it.
                juce::PopupMenu submenu;
                fill (submenu, entry.children);
                menu.addSubMenu (entry.text, submenu);
            }
        }
    };

    juce::PopupMenu menu;
    fill (menu, menuModel.entries);

    // The choice is applied after the menu call returns, so the note must still exist by then. The
    // id is read by the same menuModel that supplied the entries.
    const int chosen = PlatformServices::get().showPopupMenu (menu, pluginModel->editor, ComponentTools::mousePointArea());
    menuModel.choose (chosen, note, *midiConverterModel);
}

//==================================================================================================
// Dropping a file

bool MidiEditorComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;

    // the extension in any mix of capitals, on every platform
    const auto name = juce::File::createFileWithoutCheckingPath (files[0]).getFileName();
    return name.matchesWildcard ("*.mid", true) || name.matchesWildcard ("*.midi", true);
}

void MidiEditorComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    isFileDragOver = true;
    repaint();
}

void MidiEditorComponent::fileDragExit (const juce::StringArray&)
{
    isFileDragOver = false;
    repaint();
}

void MidiEditorComponent::filesDropped (const juce::StringArray& files, int, int)
{
    const auto path = files.joinIntoString ("");
    isFileDragOver = false;
    repaint();

    // An empty or relative path ends here, before a juce::File is built from it.
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    // A folder whose name ends in ".mid" gets past the name test but not this one.
    if (file.existsAsFile())
        midiConverterModel->loadMidiFile (file);
}
