# The Debian package as a player gets it: made by cpack from this build, its control data and files
# listed, then unpacked and started from a home folder that holds a stray "content" folder, so the
# program must find its own content from where it lies and keep its saves in the player's folder.
# -DBUILD_DIR= the build folder (its CPackConfig.cmake), -DWORK= a scratch folder, -DCPACK= cpack.
cmake_minimum_required(VERSION 3.25)

function(fail what)
  message(FATAL_ERROR "package: ${what}")
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out ${WORK}/root ${WORK}/home/content)
execute_process(COMMAND ${CPACK} -G DEB -B ${WORK}/out --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  fail("cpack failed (${rc}):\n${log}")
endif()
file(GLOB debs ${WORK}/out/cinderfront_*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  fail("expected one cinderfront_*.deb in ${WORK}/out, found ${n}")
endif()

execute_process(COMMAND dpkg-deb --field ${debs} Package Depends Section RESULT_VARIABLE rc OUTPUT_VARIABLE fields)
if(NOT rc EQUAL 0)
  fail("dpkg-deb cannot read ${debs}")
endif()
foreach(want "Package: cinderfront" "libsdl2" "libbullet" "fonts-wqy-microhei" "Section: games")
  string(FIND "${fields}" "${want}" at)
  if(at EQUAL -1)
    fail("control data lacks \"${want}\":\n${fields}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE listing)
foreach(want ./usr/bin/cinderfront ./usr/share/applications/cinderfront.desktop
        ./usr/share/icons/hicolor/256x256/apps/cinderfront.png ./usr/share/cinderfront/content/scenes.json
        ./usr/share/cinderfront/content/assets.json)
  string(FIND "${listing}" "${want}" at)
  if(at EQUAL -1)
    fail("the package does not hold ${want}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -x ${debs} ${WORK}/root RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot unpack ${debs}")
endif()
execute_process(COMMAND desktop-file-validate ${WORK}/root/usr/share/applications/cinderfront.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("the desktop entry is not valid:\n${out}")
endif()

set(game ${WORK}/root/usr/bin/cinderfront)
set(run ${CMAKE_COMMAND} -E env HOME=${WORK}/home --unset=XDG_DATA_HOME --unset=DISPLAY --unset=WAYLAND_DISPLAY)
execute_process(COMMAND ${run} ${game} --help WORKING_DIRECTORY ${WORK}/home
                RESULT_VARIABLE rc OUTPUT_VARIABLE help)
string(FIND "${help}" "here: ${WORK}/root/usr/share/cinderfront/content" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  fail("the unpacked game does not take its own content (exit ${rc}):\n${help}")
endif()
execute_process(COMMAND ${run} ${game} --check WORKING_DIRECTORY ${WORK}/home
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("--check of the installed content failed (${rc}):\n${out}")
endif()
execute_process(COMMAND ${run} ${game} --headless --frames 120 WORKING_DIRECTORY ${WORK}/home
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("the unpacked game did not play (${rc}):\n${out}")
endif()
if(NOT EXISTS ${WORK}/home/.local/share/cinderfront/prefs.db)
  fail("no saves in the player's folder ${WORK}/home/.local/share/cinderfront")
endif()
# Passed: the package and its unpacked copy are left behind only when something failed.
file(REMOVE_RECURSE ${WORK})
