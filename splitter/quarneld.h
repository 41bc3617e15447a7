// The splitter program: takes the collection file apart into its member batch files.
#pragma once

namespace splitter {

// One whole run of the program, from start-up to the end step. Returns the exit code.
int run_quarneld();

}  // namespace splitter
