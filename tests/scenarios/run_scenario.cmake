# Plays one scenario with a fresh save folder; the trace is kept beside it for a failed run.
#   cmake -DPROGRAM=... -DSCENARIO=... -DCONTENT=... -DRUN_DIR=... -P run_scenario.cmake
file(REMOVE_RECURSE ${RUN_DIR})
file(MAKE_DIRECTORY ${RUN_DIR})
execute_process(
  COMMAND ${PROGRAM} --headless --scenario ${SCENARIO} --content ${CONTENT} --save-dir ${RUN_DIR}/save
          --trace ${RUN_DIR}/trace.jsonl
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCENARIO}: exit status ${status}; the trace is in ${RUN_DIR}/trace.jsonl")
endif()
