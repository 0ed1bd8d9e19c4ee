# Lets the playtest bot play a stretch of the shipped game with a fresh save folder; its report (one JSON
# line per level: outcome, where it stood and what it saw) is the test's output.
#   cmake -DPROGRAM=... -DCONTENT=... -DRUN_DIR=... "-DARGS=--level;1;--to;16" -P run_bot.cmake
# With EXPECT (the outcomes in order, e.g. "complete;locked") the report must show exactly those instead of
# every entry cleared, and with EXPECT_TEXT every text of that list must appear in it.
# BUDGET: game seconds an entry may take (150 unless given).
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
if(DEFINED EXPECT)
  string(REGEX MATCHALL "\"outcome\": \"[a-z]+\"" found "${report}")
  string(REGEX REPLACE "\"outcome\": \"([a-z]+)\"" "\\1" found "${found}")
  if(NOT "${found}" STREQUAL "${EXPECT}")
    message(FATAL_ERROR "the bot's outcomes for ${ARGS} were [${found}], expected [${EXPECT}]; its report is above")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the bot did not clear ${ARGS} (exit status ${status}); its report is above")
endif()
foreach(text IN LISTS EXPECT_TEXT)
  string(FIND "${report}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the bot's report for ${ARGS} lacks \"${text}\"; its report is above")
  endif()
endforeach()
