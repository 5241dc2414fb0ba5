# Adds a doap:license line to the plug-in's subject in the LV2 bundle's dsp.ttl, right after its
# doap:description; a file that has one already is left as it is.
#   -DDSP_TTL=<bundle>/dsp.ttl -DLICENSE=<licence URI>
file(READ ${DSP_TTL} ttl)
if(ttl MATCHES "doap:license")
    return()
endif()
string(REGEX MATCH "\tdoap:description \"[^\"]*\" ;\n" description "${ttl}")
if(description STREQUAL "")
    message(FATAL_ERROR "${DSP_TTL} has no doap:description line to put the licence after")
endif()
string(REPLACE "${description}" "${description}\tdoap:license <${LICENSE}> ;\n" ttl "${ttl}")
file(WRITE ${DSP_TTL} "${ttl}")
