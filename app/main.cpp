/*
 * Hands the command line and two line-wise streams to `runProgram`.
 */
#include "app/line_out.h"
#include "app/program.h"

int main(int argc, char** argv) {
    cf::LineOut out(STDOUT_FILENO), err(STDERR_FILENO);
    return cf::runProgram(argc, argv, out, err);
}
