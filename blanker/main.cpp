// The blanker's process entry: --help and --version are answered here, before any start-up;
// otherwise the whole program runs in run_fosmirte and the command line is ignored.
#include "blanker/fosmirte.h"
#include "common/host_options.h"

namespace {

constexpr const char* usage_text =
    "Usage: fosmirte\n"
    "Asks for a one-line message, then keeps the terminal dark but for the message\n"
    "and the clock, which jump to new places, until q or Q is pressed. Arguments\n"
    "are ignored, but for these two:\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Drive letter X is the host directory named by the environment variable\n"
    "DOS_DRIVE_X (unset or empty: the current directory); the blanker opens no\n"
    "files, so it uses none.\n"
    "\n"
    "The manual page tells the rest: man 1 fosmirte\n";

constexpr const char* version_text = "fosmirte (dosprograms) " PROGRAM_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    if (const common::HostOption option = common::read_host_option(argc, argv);
        option != common::HostOption::none) {
        return common::answer_host_option(option, usage_text, version_text);
    }
    return blanker::run_fosmirte();
}
