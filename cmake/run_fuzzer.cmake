# Runs one fuzz target for a bounded number of inputs over a copy of its seeds.
# A target given a seed folder that is missing or empty fails: it would fuzz from nothing.
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
if(SEEDS)
    file(GLOB seeds ${SEEDS}/*)
    if(NOT seeds)
        message(FATAL_ERROR "${FUZZER}: no seeds in ${SEEDS} (the build makes them)")
    endif()
    file(COPY ${seeds} DESTINATION ${CORPUS})
endif()
# A fixed seed: the same inputs every run, so that the suite gives the same verdict on the same code
# (make fuzz-long explores further).
execute_process(COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -max_len=65536 -timeout=20 ${CORPUS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()
