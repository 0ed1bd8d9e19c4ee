/*
 * Hands arguments, standard output and error to runProgram; returns its status.
 */
#include <iostream>

#include "app/program.h"

int main(int argc, char** argv) {
    return cf::runProgram(argc, argv, std::cout, std::cerr);
}
