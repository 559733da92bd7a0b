/*
 * Answers information options itself; otherwise RunTelacct's result becomes the exit code.
 */
#include "accounting/telacct.h"
#include "common/program_info.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kTelacct)) return *answered;
  return RunTelacct(argc, argv);
}
