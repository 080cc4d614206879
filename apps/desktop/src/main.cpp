/*
 * Hands the command line to run and returns its result as exit code.
 */
#include "app.hpp"

int main(int argc, char** argv) { return fennorbeck::host::run(argc, argv); }
