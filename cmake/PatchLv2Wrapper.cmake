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
# The wrapper takes the song position only from time:beat and passes the tempo on in the host's
# beats. Hosts on a JACK transport send the bar and the beat within it (time:bar, time:barBeat) but
# no time:beat, and count tempo and beats in beats of time:beatUnit, which in 6/8 are eighths. The
# patched wrapper hands the fields to the plug-in's own reader (src/plugin/TimePositionReader.h),
# which makes the position and the tempo in quarter notes from them.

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
set(_before_read [==[        info.emplace();

        // Carla always seems to give us an integral 'beat' even though I'd expect
        // it to be a floating-point value

        const auto numerator   = parser.parseNumericAtom<float>   (atomBeatsPerBar);
        const auto denominator = parser.parseNumericAtom<int32_t> (atomBeatUnit);

        if (numerator.hasValue() && denominator.hasValue())
            info->setTimeSignature (TimeSignature { (int) *numerator, (int) *denominator });

        info->setBpm (parser.parseNumericAtom<float> (atomBeatsPerMinute));
        info->setPpqPosition (parser.parseNumericAtom<double> (atomBeat));
        info->setIsPlaying (parser.parseNumericAtom<float> (atomSpeed).orFallback (0.0f) != 0.0f);
        info->setBarCount (parser.parseNumericAtom<int64_t> (atomBar));

        if (const auto parsed = parser.parseNumericAtom<int64_t> (atomFrame))
        {
            info->setTimeInSamples (*parsed);
            info->setTimeInSeconds ((double) *parsed / sampleRate);
        }
]==])
set(_after_read [==[        // Patched (see the project's cmake/PatchLv2Wrapper.cmake): the position is made from the
        // fields by the plug-in's own reader, which follows the bar and beat and the beat unit.
        TimePositionReader::Fields fields;
        fields.frame = parser.parseNumericAtom<int64_t> (atomFrame);
        fields.speed = parser.parseNumericAtom<float> (atomSpeed);
        fields.bar = parser.parseNumericAtom<int64_t> (atomBar);
        fields.beat = parser.parseNumericAtom<double> (atomBeat);
        fields.barBeat = parser.parseNumericAtom<double> (atomBarBeat);
        fields.beatUnit = parser.parseNumericAtom<int32_t> (atomBeatUnit);
        fields.beatsPerBar = parser.parseNumericAtom<float> (atomBeatsPerBar);
        fields.beatsPerMinute = parser.parseNumericAtom<double> (atomBeatsPerMinute);
        info = positionReader.read (fields, sampleRate);
]==])
set(_before_invalidate [==[    void invalidate() { info = nullopt; }
]==])
set(_after_invalidate [==[    void invalidate() { info = nullopt; }

    // Patched (see the project's cmake/PatchLv2Wrapper.cmake): the frames each block runs.
    void blockStarts (uint32_t numFrames) noexcept { positionReader.blockStarts (numFrames); }
]==])
set(_before_members [==[    Optional<PositionInfo> info;
    double sampleRate;
]==])
set(_after_members [==[    Optional<PositionInfo> info;
    double sampleRate;
    TimePositionReader positionReader;
]==])
set(_before_run [==[        playHead.invalidate();
]==])
set(_after_run [==[        playHead.invalidate();
        playHead.blockStarts (numSteps);
]==])
set(_before_include [==[#include <fstream>
]==])
set(_after_include [==[#include <fstream>

#include "plugin/TimePositionReader.h"
]==])
set(_before_urid [==[    X (LV2_TIME__beat)
]==])
set(_after_urid [==[    X (LV2_TIME__beat)
    X (LV2_TIME__barBeat)
]==])

include(${CMAKE_SOURCE_DIR}/cmake/JucePatch.cmake)
halvorsine_patch_juce_file(${_wrapper_dir}/juce_LV2_Client.cpp ${_patched}
    _before_kinds _after_kinds _before_port _after_port
    _before_query_atom _after_query_atom _before_query _after_query _before_read _after_read
    _before_urid _after_urid _before_invalidate _after_invalidate _before_members _after_members
    _before_run _after_run _before_include _after_include)
halvorsine_compile_patched_wrapper(Halvorsine_LV2 ${_original_entry} ${_patched} ${_wrapper_dir})
