// talvo: adds bar-code check characters to one column of a comma-separated file.
#include "api/talvo.h"

int main(int argc, char** argv) { return talvo_console_main(argc, argv); }
