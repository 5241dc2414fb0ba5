/*
 * Turns the loop position, which another thread sets, into a fraction and paints it as a strip.
 * The view either rests, hearing only the watch's lookForNews, or polls on its own timer;
 * timerCallback serves as both the wake-up and the tick and decides which state follows.
 * Constructor and destructor must keep watch->add and watch->remove paired, as the watch keeps a
 * plain pointer.
 */
#include "ui/PlaybackDisplayComponent.h"

#include "generator/GeneratorModel.h"
#include "plugin/DawSyncedMidiFilePlayer.h"
#include "plugin/PluginModel.h"
#include "ui/ShownInItsWindow.h"

PlaybackDisplayComponent::PlaybackDisplayComponent (PluginModel* model)
    : pluginModel (model),
      generatorModel (model->generatorModel.get()),
      chordProgressionModel (model->generatorModel->chordProgressionModel.get()),
      player (model->generatorModel->dawSyncedMidiFilePlayer)
{
    watch->add (*this);
}

PlaybackDisplayComponent::PlaybackDisplayComponent (DawSyncedMidiFilePlayer& playerToShow)
    : player (playerToShow)
{
    watch->add (*this);
}

PlaybackDisplayComponent::~PlaybackDisplayComponent()
{
    watch->remove (*this);
}

void PlaybackDisplayComponent::lookForNews()
{
    // While the own timer runs, a ring changes nothing; otherwise calling the callback directly
    // draws the first position without waiting an interval.
    if (player.isPlaying.load() && isShownInItsWindow (*this) && ! isTimerRunning())
        timerCallback();
}

void PlaybackDisplayComponent::timerCallback()
{
    // A bar that is not shown follows nothing; the watch starts it again once it shows.
    if (! isShownInItsWindow (*this))
    {
        stopTimer();
        wasPlaying = false;
        progress = -1.0;
        return;
    }

    if (player.isPlaying.load())
    {
        if (! wasPlaying || ! isTimerRunning())
            startTimer (playingInterval);

        wasPlaying = true;
        const auto length = player.loopLength.load();
        // Position 480 in a loop of 1920 gives 0.25; a length of 0 gives -1.0, which avoids the
        // division and draws nothing.
        progress = length > 0 ? (double) player.position.load() / (double) length : -1.0;
        repaint();
        return;
    }

    if (wasPlaying)
    {
        // the message thread is not blocked for the check: the clearing is deferred instead
        juce::WeakReference<PlaybackDisplayComponent> self (this);
        juce::Timer::callAfterDelay (stopConfirmDelay, [self]
        {
            // The view may have been deleted during the delay.
            if (self != nullptr && ! self->player.isPlaying.load())
            {
                self->progress = -1.0;
                self->repaint();
            }
        });
    }

    // Nothing moves until the player starts again, which the watch sees.
    stopTimer();
    wasPlaying = false;
}

void PlaybackDisplayComponent::paint (juce::Graphics& g)
{
    if (! (progress > 0.0))
        return;

    const int w = getWidth();
    g.fillAll (juce::Colour (0xff464646));
    g.setColour (juce::Colour (0xff45b46a));
    g.fillRect (0, 0, juce::jlimit (0, w, (int) (w * progress)), getHeight());
}
