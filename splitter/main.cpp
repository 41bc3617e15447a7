// The splitter's process entry: the whole program runs in run_quarneld.
#include "splitter/quarneld.h"

int main() { return splitter::run_quarneld(); }
