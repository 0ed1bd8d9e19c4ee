# The seam between the combat framework and the game: a file under src/framework/ includes no header of
# the game (src/core/, src/level/, src/menus/, src/weapons/, src/scripting/, src/audio/), by name or by a
# path that climbs out of its folder. The build's include roots already refuse the first; this also
# catches the second. Run with -DSRC=<src dir>.
file(GLOB framework_files "${SRC}/framework/*.h" "${SRC}/framework/*.cpp")
if(NOT framework_files)
  message(FATAL_ERROR "no framework sources under ${SRC}/framework")
endif()
set(crossings "")
foreach(f IN LISTS framework_files)
  file(STRINGS "${f}" includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]((core|level|menus|weapons|scripting|audio)/|\\.\\./)")
  foreach(line IN LISTS includes)
    string(APPEND crossings "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(crossings)
  message(FATAL_ERROR "framework files include game headers:${crossings}")
endif()
