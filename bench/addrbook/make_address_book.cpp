// Writes an address book of N made-up entries, the same for the same N:
//
//   make_address_book FOLDER NAME N
//
// Surnames repeat, differ in case, carry bracketed tails and particles, and
// some entries have comments, as in a book that has grown over the years.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generator_output.h"

namespace {

// Each entry is put together in one reused string as fields divided by semicolons, then written
// before the next is begun. Every choice comes from a single Random with a fixed start: Pick draws
// from the tables, and main draws the numbers itself. As each draw moves the shared state, adding
// or removing one changes all entries after it. GeneratorOutput checks the command line, creates
// the file and reports what fails.
const char* const kFirstNames[] = {"Ann", "Bob", "carl", "Dana", "Eve", "Frank", "Gwen", "Hal",
                                   "Ines", "Jon", "Kim", "Lou", "mary", "Ned", "Olga", "Pat"};
const char* const kSurnames[] = {
    "Smith", "Jones", "Miller", "Davis", "Garcia", "Rodriguez", "Wilson", "Martinez", "Anderson",
    "Taylor", "Thomas", "Hernandez", "Moore", "Martin", "Jackson", "Thompson", "White", "Lopez",
    "Lee", "Gonzalez", "Harris", "Clark", "Lewis", "Robinson", "Walker", "Perez", "Hall", "Young",
    "Allen", "Sanchez", "Wright", "King", "Scott", "Green", "Baker", "Adams", "Nelson", "Hill",
    "Ramirez", "Campbell", "Mitchell", "Roberts", "Carter", "Phillips", "Evans", "Turner", "Torres",
    "Parker", "Collins", "Edwards", "Stewart", "Flores", "Morris", "Nguyen", "Murphy", "Rivera",
    "Cook", "Rogers", "Morgan", "Peterson", "Cooper", "Reed", "Bailey", "Bell", "Gomez", "Kelly",
    "Howard", "Ward", "Cox", "Diaz", "Richardson", "Wood", "Watson", "Brooks", "Bennett", "Gray",
    "James", "Reyes", "Cruz", "Hughes", "Price", "Myers", "Long", "Foster", "Sanders", "Ross",
    "Morales", "Powell", "Sullivan", "Russell", "Ortiz", "Jenkins", "Gutierrez", "Perry", "Butler",
    "Barnes", "Fisher", "Henderson", "Coleman", "Simmons", "Patterson", "Jordan", "Reynolds"};
// Repeated empty strings act as weights: five of the eight slots are empty, so about three
// surnames in eight get a tail.
const char* const kTails[] = {"", "", "", "", "", " (home)", " (work)", " [office]"};
const char* const kParticles[] = {"", "", "", "", "", "", "van ", "de ", "O'", "Mac"};
const char* const kComments[] = {"", "", "", "met at the show", "forum sysop",
                                 "sends the newsletter every month", "old friend;call first"};

// The state must never be zero, because shifts and exclusive-ors of zero give zero again and every
// draw would then be 0.
struct Random {
  unsigned long long state = 88172645463325252ull;
  unsigned Next(unsigned range) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state % range);
  }
};

// Taking the table by reference lets the compiler supply N, so a table can grow without a count to
// update.
template <typename T, std::size_t N>
const char* Pick(Random& random, T (&table)[N]) {
  return table[random.Next(N)];
}

}  // namespace

constexpr char kUsage[] =
    "Usage: make_address_book FOLDER NAME ENTRIES\n"
    "Writes an address book of ENTRIES entries in random order as FOLDER/NAME, for\n"
    "bench/addrbook/run.sh. Refuses to overwrite a file.\n";

int main(int argc, char** argv) {
  bench::GeneratorOutput output(argc, argv, kUsage, 2, 2);
  if (output.ended()) return output.exit_code();
  const std::string& name = output.arguments()[0];
  // Text without a leading number gives 0, and the loop then leaves an empty file.
  long count = std::strtol(output.arguments()[1].c_str(), nullptr, 10);
  std::FILE* out = output.Create(name);
  if (out == nullptr) return output.exit_code();
  Random random;
  std::string line;
  bool ok = true;
  for (long i = 0; ok && i < count; ++i) {
    line = Pick(random, kFirstNames);
    line += ' ';
    line += Pick(random, kParticles);
    line += Pick(random, kSurnames);
    // A numbered surname now and then keeps the keys from being too few.
    if (random.Next(4) == 0) line += std::to_string(random.Next(5000));
    line += Pick(random, kTails);
    line += ';';
    // The first number runs from 70000 to 99999, so it has five digits; the second has no padding
    // and runs from 0 to 3999.
    line += std::to_string(70000 + random.Next(30000)) + "," + std::to_string(random.Next(4000));
    line += ';';
    // One of the comments holds a semicolon itself, so some lines have one separator more than the
    // others.
    line += Pick(random, kComments);
    line += ";;\r\n";
    ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  // Finish also closes the file, so it is called after a failed write too.
  return output.Finish(out, name, ok) ? 0 : output.exit_code();
}
