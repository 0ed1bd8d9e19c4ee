# Lets the playtest bot play a stretch of the shipped game with a fresh save folder; its report (one JSON
# line per level: outcome, where it stood and what it saw) is the test's output.
#   cmake -DPROGRAM=... -DCONTENT=... -DRUN_DIR=... "-DARGS=--level;1;--to;16" [-DBUDGET=150] -P run_bot.cmake
if(NOT DEFINED BUDGET)
  set(BUDGET 150)
endif()
file(REMOVE_RECURSE ${RUN_DIR})
file(MAKE_DIRECTORY ${RUN_DIR})
execute_process(
  COMMAND ${PROGRAM} --headless --bot ${ARGS} --budget ${BUDGET} --content ${CONTENT} --save-dir ${RUN_DIR}/save
  OUTPUT_VARIABLE report
  RESULT_VARIABLE status)
message("${report}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the bot did not clear ${ARGS} (exit status ${status}); its report is above")
endif()
