/*
 * Answers program-information options itself and leaves every other run to RunLibcut.
 */
#include "catalog/libcut.h"
#include "common/program_info.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kLibcut)) return *answered;
  return RunLibcut(argc, argv);
}
