/*
 * Lets AnswerInfoOption answer first; otherwise RunBookimp does the work and gives the exit code.
 */
#include "addrbook/bookimp.h"
#include "common/program_info.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kBookimp)) return *answered;
  return RunBookimp(argc, argv);
}
