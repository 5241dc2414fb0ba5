# The LV2 bundle's description as hosts show it: every preset has a label (hosts list an empty
# one as a blank entry) and the maintainer's e-mail is a mailto: address, not an empty IRI.
#   -DLV2_BUNDLE=<Halvorsine.lv2>
file(READ ${LV2_BUNDLE}/manifest.ttl manifest)
file(READ ${LV2_BUNDLE}/dsp.ttl dsp)

string(REGEX MATCHALL "a pset:Preset" presets "${manifest}")
string(REGEX MATCHALL "rdfs:label \"[^\"]*\"" labels "${manifest}")
list(LENGTH presets preset_count)
list(LENGTH labels label_count)
if(preset_count EQUAL 0 OR NOT preset_count EQUAL label_count)
    message(FATAL_ERROR "${preset_count} presets with ${label_count} labels in manifest.ttl:\n${manifest}")
endif()
foreach(label IN LISTS labels)
    if(label MATCHES "\"[ \t]*\"$")
        message(FATAL_ERROR "a preset without a name in manifest.ttl:\n${manifest}")
    endif()
endforeach()

string(REGEX MATCHALL "foaf:mbox <[^>]*>" mailboxes "${dsp}")
if(mailboxes STREQUAL "")
    message(FATAL_ERROR "dsp.ttl names no maintainer e-mail")
endif()
foreach(mailbox IN LISTS mailboxes)
    if(NOT mailbox MATCHES "<mailto:[^@ >]+@[^@ >]+\\.[^@ >]+>$")
        message(FATAL_ERROR "not a mailto: address: ${mailbox}")
    endif()
endforeach()
message(STATUS "${preset_count} named presets; maintainer ${mailboxes}")
