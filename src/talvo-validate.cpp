// talvo-validate: the talvo program's run, with the codes of one column validated rather than
// given check characters.
#include "api/talvo.h"

int main(int argc, char** argv) { return talvo_console_validate_main(argc, argv); }
