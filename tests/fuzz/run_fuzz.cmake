# One fuzz test: cmake -DPROGRAM=... -DCORPUS=... -DSCRATCH=... -DSECONDS=...
# -DSEED=... -P run_fuzz.cmake. The seed corpus is copied, never written to.
foreach(var PROGRAM CORPUS SCRATCH SECONDS SEED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake: ${var} not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/corpus")
file(GLOB seeds "${CORPUS}/*")
if(NOT seeds)
  message(FATAL_ERROR "no seed inputs in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION "${SCRATCH}/corpus")
execute_process(
  COMMAND "${PROGRAM}" -max_total_time=${SECONDS} -seed=${SEED} -max_len=4096
          -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
          "-artifact_prefix=${SCRATCH}/" "${SCRATCH}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${result}); the input is in ${SCRATCH}")
endif()
