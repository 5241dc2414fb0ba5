# One change to JUCE 7.0.5's timer thread, compiled from a patched copy of juce_events; the packaged
# module is left as it is.
#
# JUCE's timer thread wakes at least ten times a second for as long as the process lives, whether
# or not a timer is due, only to keep Time::getApproximateMillisecondCounter() fresh: an idle editor
# whose timers all rest, or whose only timer is JUCE's own slow focus check in a top-level window,
# still wakes its process that often. Patched, the thread sleeps until the first timer is due, and
# while no timer exists at all until one is started; starting or speeding up a timer already wakes
# it. Readers of the approximate counter (tooltip reshow, undo grouping, image cache expiry) may
# then read a value as old as the last exact reading until the next timer runs.
# `juce::juce_isTimerThreadResting()` and `juce::juce_getTimerThreadPasses()` let the project's
# tests see it.
#
# Included from JuceLibrary.cmake, which compiles the module from a copy of its unity file beside
# the patched file. Configuration stops when the packaged file no longer holds the lines the patch
# expects (a new JUCE version must be looked at again).

include(${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake)

set(_events_dir ${JUCE_MODULES_DIR}/juce_events)
set(_patched_events_dir ${CMAKE_BINARY_DIR}/patched_juce/juce_events)

set(_wait_before "            // don't wait for too long because running this loop also helps keep the
            // Time::getApproximateMillisecondTimer value stay up-to-date
            wait (jlimit (1, 100, timeUntilFirstTimer));")
set(_wait_after "            // Patched (the project's cmake/PatchTimerThreadRest.cmake): the thread sleeps until
            // the first timer is due, and with no timer at all until addTimer wakes it; that rest
            // does not count as time elapsed.
            if (hasNoTimers())
            {
                timerThreadResting = true;
                wait (-1);
                timerThreadResting = false;
                lastTime = Time::getMillisecondCounter();
                continue;
            }

            wait (jmax (1, timeUntilFirstTimer));")
set(_members_before "    std::vector<TimerCountdown> timers;

    WaitableEvent callbackArrived;")
set(_members_after "    std::vector<TimerCountdown> timers;

    WaitableEvent callbackArrived;

    // Patched (cmake/PatchTimerThreadRest.cmake).
    bool hasNoTimers()
    {
        const LockType::ScopedLockType sl (lock);
        return timers.empty();
    }")
set(_class_before "class Timer::TimerThread  : private Thread,")
set(_class_after "// Patched (cmake/PatchTimerThreadRest.cmake): set while the timer thread sleeps with no timer,
// and the passes of its loop.
static std::atomic<bool> timerThreadResting { false };
static std::atomic<int64> timerThreadPasses { 0 };

class Timer::TimerThread  : private Thread,")
set(_query_before "Timer::TimerThread::LockType Timer::TimerThread::lock;")
set(_query_after "Timer::TimerThread::LockType Timer::TimerThread::lock;

// Patched (cmake/PatchTimerThreadRest.cmake): for the project's tests.
bool juce_isTimerThreadResting()
{
    return timerThreadResting.load();
}

int64 juce_getTimerThreadPasses()
{
    return timerThreadPasses.load();
}")
set(_pass_before "        while (! threadShouldExit())
        {
            auto now = Time::getMillisecondCounter();")
set(_pass_after "        while (! threadShouldExit())
        {
            ++timerThreadPasses; // Patched (cmake/PatchTimerThreadRest.cmake).
            auto now = Time::getMillisecondCounter();")
halvorsine_patch_juce_file(${_events_dir}/timers/juce_Timer.cpp ${_patched_events_dir}/timers/juce_Timer.cpp
    _class_before _class_after _wait_before _wait_after _members_before _members_after _query_before _query_after _pass_before _pass_after)
