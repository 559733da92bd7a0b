// bookimp on a TAPCIS address book, added to an existing book when the input
// holds one: what the book held before stays at its start (up to a Ctrl-Z
// among its last 128 bytes, where a DOS text file ends).

#include <cstdlib>
#include <string>
#include <vector>

#include "addrbook/bookimp.h"
#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"

namespace fuzz {

void RunBookimp(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  std::vector<std::string_view> files = SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  run.WriteFile("USERID.CIS", files[0]);
  if (files.size() > 1) run.WriteFile("ADDRBOOK.DB", files[1]);
  int code = RunMain(::RunBookimp, {"bookimp"});
  if (code != 0 && code != 1) std::abort();
  std::string book;
  if (!run.ReadFile("ADDRBOOK.DB", &book)) {
    if (code == 0) std::abort();
    return;
  }
  if (files.size() < 2) return;
  std::string_view before = files[1];
  std::size_t tail = before.size() > 128 ? before.size() - 128 : 0;
  std::size_t ctrl_z = before.find('\x1a', tail);
  if (ctrl_z != std::string_view::npos) before = before.substr(0, ctrl_z);
  if (book.compare(0, before.size(), before) != 0) std::abort();
}

}  // namespace fuzz
