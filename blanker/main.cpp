// The blanker's process entry: --help, -h, /? and --version are answered here, before any
// start-up, "--" ends the options, and any other first argument that begins with "-" is refused;
// otherwise the whole program runs in run_fosmirte and the command line is ignored, which the host's note tells.
#include "blanker/fosmirte.h"
#include "platform/host/host_program.h"

namespace {

constexpr const char* usage_text =
    "Usage: fosmirte\n"
    "Asks for a one-line message, then keeps the terminal dark but for the message\n"
    "and the clock, which jump to new places, until q or Q is pressed. Arguments\n"
    "are ignored, but for a first one of these:\n"
    "  -h, --help, /?  show this text\n"
    "  --version       show the version\n"
    "A first argument that begins with \"-\" and is none of them is refused; \"--\"\n"
    "ends the options, and any other argument is ignored, with a note.\n"
    "\n"
    "Drive letter X is the host directory named by the environment variable\n"
    "DOS_DRIVE_X (unset or empty: the current directory); the blanker opens no\n"
    "files, so it uses none.\n"
    "\n"
    "The manual page tells the rest: man 1 fosmirte\n";

}  // namespace

int main(int argc, char** argv) {
    return platform::host::run_host_program(argc, argv, {{"fosmirte", usage_text}, blanker::run_fosmirte});
}
