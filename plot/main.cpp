// The Qmw32 program: its argv words go to the start-up whole.
#include "plot/shell/startup.h"

int main(int argc, char** argv) { return app_main(argc, argv); }
