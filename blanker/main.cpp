// The blanker's process entry: the whole program runs in run_fosmirte.
#include "blanker/fosmirte.h"

int main() { return blanker::run_fosmirte(); }
