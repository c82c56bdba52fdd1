/*
 * Passes the command line to run_program, whose result becomes the exit status.
 */
#include "driver/command_line.h"

int main(int argc, char** argv) { return zentrek::run_program(argc, argv); }
