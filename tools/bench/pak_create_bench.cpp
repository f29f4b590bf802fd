// pak_create on this processor, with its SHA instructions where it has them.
#include "pak_create_run.h"

int main(int argc, char** argv) { return pak_create_run(argc, argv); }
