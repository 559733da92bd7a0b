#include "platform/dos/append_journal.h"

#include "platform/dos/dos_error.h"

namespace dos {

struct AppendJournal::State {};

AppendJournal::AppendJournal() = default;
AppendJournal::~AppendJournal() { Close(); }

Status AppendJournal::Begin(std::string_view, AppendJournal*) { return Status{kInvalidAccess}; }
Status AppendJournal::Recover(std::string_view) { return Status{}; }
Status AppendJournal::Track(File*, bool) { return Status{kInvalidAccess}; }
Status AppendJournal::Commit() { return Status{}; }
void AppendJournal::Close() {}
bool AppendJournal::is_open() const { return false; }
Status AppendJournal::Expect(std::uint32_t, std::uint64_t, std::uint64_t, const void*, std::size_t) {
  return Status{};
}
void AppendJournal::Detach(std::uint32_t) {}
void AppendJournal::Reattach(std::uint32_t, File*) {}

}  // namespace dos
