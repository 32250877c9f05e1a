// wdbatch: runs a batch file of the suite (see platform/batch.h). The shell's "open" of a ".bat" file
// starts it. Exit status 0 when every line was understood and no retry loop had to give up, else 1.

#include <cstdio>

#include "platform/batch.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wdbatch FILE.bat\n");
    return 2;
  }
  platform::BatchOutcome outcome = platform::runBatchFile(argv[1]);
  return outcome.skipped == 0 && outcome.gaveUp == 0 ? 0 : 1;
}
