#include "main/run.h"

int main(int argc, char** argv) { return ostrel::main::Main({argv, argv + argc}); }
