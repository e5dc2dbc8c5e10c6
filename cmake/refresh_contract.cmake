# cmake -DMADE=DIR -DSAMPLES=DIR -DTYPES=FILE -P refresh_contract.cmake
# Replaces the committed contract samples (SAMPLES/*.json) with those made in MADE, so a
# sample no longer made goes away, and the page types TYPES with MADE/wire.ts.
foreach(var MADE SAMPLES TYPES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "refresh_contract.cmake: -D${var}=... is missing")
  endif()
endforeach()
file(GLOB made_samples ${MADE}/*.json)
if(NOT made_samples OR NOT EXISTS ${MADE}/wire.ts)
  message(FATAL_ERROR "refresh_contract.cmake: nothing was made in ${MADE}")
endif()
file(GLOB old_samples ${SAMPLES}/*.json)
if(old_samples)
  file(REMOVE ${old_samples})
endif()
file(COPY ${made_samples} DESTINATION ${SAMPLES})
file(COPY_FILE ${MADE}/wire.ts ${TYPES} ONLY_IF_DIFFERENT)
message(STATUS "refresh_contract: ${SAMPLES} and ${TYPES} now hold what the back end makes")
