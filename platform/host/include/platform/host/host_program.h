// The one way a process entry (main.cpp) runs its program on the machine: the machine built
// first, the options answered, the ignored arguments noted, the program run, and the host's note
// written once the terminal is put back. Made of the services every machine offers to process
// entries, so each machine that links it runs the programs the same way.
#pragma once

#include "platform/host/host_machine_run.h"
#include "platform/host/host_note.h"
#include "platform/host/host_options.h"

namespace platform::host {

// One program as its process entry names it.
struct HostProgram {
    HostOptionTexts texts;  // its name and its usage text
    int (*run)();           // its main routine, giving the exit code
};

// Runs the program for the command line and gives the process's exit code. The machine lives
// from the start of this call to its end: built before anything else (the standard descriptors
// reserved first), destroyed (its files closed) before the call returns.
inline int run_host_program(int argc, char** argv, const HostProgram& program) {
    const HostMachineRun machine;
    if (const HostOption option = read_host_option(argc, argv); option != HostOption::none) {
        return answer_host_option(option, argv[1], program.texts);
    }
    begin_host_note(program.texts.program_name, ignored_arguments(argc, argv));
    const int exit_code = program.run();
    write_host_note(program.texts.program_name);
    return exit_code;
}

}  // namespace platform::host
