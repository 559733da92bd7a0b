/*
 * Answers an information option if one is given, else runs the conversion.
 */
#include "common/program_info.h"
#include "outbox/outxlat.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kOutxlat)) return *answered;
  return RunOutxlat(argc, argv);
}
