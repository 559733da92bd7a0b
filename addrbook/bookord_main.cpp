/*
 * Information options are answered first; otherwise the exit code comes from RunBookord.
 */
#include "addrbook/bookord.h"
#include "common/program_info.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kBookord)) return *answered;
  return RunBookord(argc, argv);
}
