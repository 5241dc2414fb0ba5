# Two changes to JUCE 7.0.5's LV2 wrapper, compiled into the LV2 build from a patched copy; the
# packaged module is left as it is.
#
# The wrapper declares an output control port that reports the plug-in's latency. This plug-in has
# none, and a host pays for that port in every audio cycle: jalv asks its RDF model whether each
# output control port reports latency (a search with allocations, a large part of what an idle
# instance costs there) and sends the port's value on to an open editor. The patched wrapper no
# longer declares the port; its index moves past the last declared port, so that the ports that
# follow keep contiguous indices and the wrapper's latency pointer is simply never connected.
# Hosts find the other ports by their symbols, which are unchanged.
#
# The wrapper takes the song position only from time:beat. Hosts on a JACK transport send the bar
# and the beat within it (time:bar, time:barBeat) but no time:beat, so the plug-in had to count
# beats from frames at the current tempo, which puts the position somewhere else after every tempo
# change. The patched wrapper makes the song position and the bar's start from the bar, the beat
# within it and the time signature when the host sends no beat. They are read against the frame
# that came with them (src/plugin/BarBeatTimeline.h): after a cycle the JACK server skipped, such a
# host passes on the bar and beat of the frame the tempo master expected, and sends nothing more
# while the transport then runs on as expected, so the position would stay behind by the skipped
# stretch.
#
# Included from Plugin.cmake after juce_add_plugin. Configuration stops when the packaged file no
# longer holds the lines the patch expects (a new JUCE version must be looked at again).

set(_wrapper_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2)
set(_original_entry ${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp)
set(_patched ${CMAKE_BINARY_DIR}/patched_juce/juce_LV2_Client.cpp)

set(_before_kinds [==[enum class PortKind { seqInput, seqOutput, latencyOutput, freeWheelingInput, enabledInput };]==])
set(_after_kinds [==[// Patched (see the project's cmake/PatchLv2Wrapper.cmake): the latency port is not declared.
enum class PortKind { seqInput, seqOutput, freeWheelingInput, enabledInput, latencyOutput };]==])
set(_before_port [==[              "\t] , [\n"
              "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
              "\t\tlv2:designation lv2:latency ;\n"
              "\t\tlv2:symbol \"latency\" ;\n"
              "\t\tlv2:name \"Latency\" ;\n"
              "\t\tlv2:index " << indices.getPortIndexFor (PortKind::latencyOutput) << " ;\n"
              "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t\tunits:unit units:frame ;\n"
]==])
set(_after_port "")

set(_before_query_atom [==[        const LV2_Atom* atomBeat           = nullptr;
]==])
set(_after_query_atom [==[        const LV2_Atom* atomBeat           = nullptr;
        const LV2_Atom* atomBarBeat        = nullptr;
]==])
set(_before_query [==[                                        { mLV2_TIME__beat,              &atomBeat },
]==])
set(_after_query [==[                                        { mLV2_TIME__beat,              &atomBeat },
                                        { mLV2_TIME__barBeat,           &atomBarBeat },
]==])
set(_before_bar [==[        info->setBarCount (parser.parseNumericAtom<int64_t> (atomBar));
]==])
set(_after_bar [==[        info->setBarCount (parser.parseNumericAtom<int64_t> (atomBar));

        // Patched (see the project's cmake/PatchLv2Wrapper.cmake): a host that sends the bar and the
        // beat within it but no beat gets its song position from those, read against the frame.
        if (atomBeat == nullptr && numerator.hasValue() && denominator.hasValue() && *numerator > 0.0f && *denominator > 0)
        {
            const auto bar = parser.parseNumericAtom<int64_t> (atomBar);
            const auto barBeat = parser.parseNumericAtom<double> (atomBarBeat);

            if (bar.hasValue() && barBeat.hasValue())
            {
                const double beatsPerBar = (double) *numerator;
                const double beatLength = 4.0 / (double) *denominator;
                double barStart = (double) *bar * beatsPerBar * beatLength;
                double ppq = barStart + *barBeat * beatLength;

                if (const auto frame = parser.parseNumericAtom<int64_t> (atomFrame))
                {
                    BarBeatTimeline::Reading reading;
                    reading.frame = *frame;
                    reading.beats = (double) *bar * beatsPerBar + *barBeat;
                    reading.beatsPerMinute = parser.parseNumericAtom<double> (atomBeatsPerMinute).orFallback (0.0);
                    reading.rolling = parser.parseNumericAtom<float> (atomSpeed).orFallback (0.0f) != 0.0f;
                    const double beats = barBeatTimeline.positionAt (reading, sampleRate);

                    if (beats != reading.beats)
                    {
                        const auto movedBar = (int64_t) std::floor (beats / beatsPerBar);
                        info->setBarCount (movedBar);
                        barStart = (double) movedBar * beatsPerBar * beatLength;
                        ppq = barStart + (beats - (double) movedBar * beatsPerBar) * beatLength;
                    }
                }

                info->setPpqPositionOfLastBarStart (barStart);
                info->setPpqPosition (ppq);
            }
        }
]==])
set(_before_invalidate [==[    void invalidate() { info = nullopt; }
]==])
set(_after_invalidate [==[    void invalidate() { info = nullopt; }

    // Patched (see the project's cmake/PatchLv2Wrapper.cmake): the frames each block runs.
    void blockStarts (uint32_t numFrames) noexcept { barBeatTimeline.blockStarts (numFrames); }
]==])
set(_before_members [==[    Optional<PositionInfo> info;
    double sampleRate;
]==])
set(_after_members [==[    Optional<PositionInfo> info;
    double sampleRate;
    BarBeatTimeline barBeatTimeline;
]==])
set(_before_run [==[        playHead.invalidate();
]==])
set(_after_run [==[        playHead.invalidate();
        playHead.blockStarts (numSteps);
]==])
set(_before_include [==[#include <fstream>
]==])
set(_after_include [==[#include <fstream>

#include "plugin/BarBeatTimeline.h"
]==])
set(_before_urid [==[    X (LV2_TIME__beat)
]==])
set(_after_urid [==[    X (LV2_TIME__beat)
    X (LV2_TIME__barBeat)
]==])

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_wrapper_dir}/juce_LV2_Client.cpp ${_patched}
    _before_kinds _after_kinds _before_port _after_port
    _before_query_atom _after_query_atom _before_query _after_query _before_bar _after_bar
    _before_urid _after_urid _before_invalidate _after_invalidate _before_members _after_members
    _before_run _after_run _before_include _after_include)
halvorsine_compile_patched_wrapper(Halvorsine_LV2 ${_original_entry} ${_patched} ${_wrapper_dir})
