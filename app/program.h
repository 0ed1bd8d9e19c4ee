#pragma once
// The cinderfront program as a function, so that tests run it in-process with their own component types.
#include <ostream>

namespace cf {

// Exit status: 0 when the run (or every expectation of the scenario) went as it should, 1 when an
// expectation or a step of the run failed, 2 for a bad command line, scenario or content folder.
int runProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace cf
