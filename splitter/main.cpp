// The splitter's process entry: --help, -h, /? and --version are answered here, before any
// start-up, "--" ends the options, and any other first argument that begins with "-" is refused;
// otherwise the whole program runs in run_quarneld and the command line is ignored, which the host's note tells.
#include "platform/host/host_program.h"
#include "splitter/quarneld.h"

namespace {

constexpr const char* usage_text =
    "Usage: quarneld\n"
    "Takes the batch collection C:\\BATFILES apart into its member batch files under\n"
    "D:\\BATCH\\ and prints one summary line. Arguments are ignored, but for a first\n"
    "one of these:\n"
    "  -h, --help, /?  show this text\n"
    "  --version       show the version\n"
    "A first argument that begins with \"-\" and is none of them is refused; \"--\"\n"
    "ends the options, and any other argument is ignored, with a note.\n"
    "\n"
    "Drive letter X is the host directory named by the environment variable\n"
    "DOS_DRIVE_X (unset or empty: the current directory), so the collection is\n"
    "$DOS_DRIVE_C/BATFILES and the members go into $DOS_DRIVE_D/BATCH/, which must\n"
    "exist. The exit status is 0 also after a failure, which shows as a report on\n"
    "standard output.\n"
    "\n"
    "The manual page tells the rest: man 1 quarneld\n";

}  // namespace

int main(int argc, char** argv) {
    return platform::host::run_host_program(argc, argv, {{"quarneld", usage_text}, splitter::run_quarneld});
}
