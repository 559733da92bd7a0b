/*
 * Stages new contents for a file and swaps them in while holding the old file's lock. Both Begin
 * forms and BeginHostPath end in Prepare, which resolves links, begins the journal if the
 * replacement has its own, locks the target and creates the staging file for the caller to write.
 * journal_ points either at own_journal_ or at a ReplacementSet's journal, and that decides who
 * commits: the replacement itself or the set. Abandon undoes whatever stage was reached and also
 * runs from the destructor.
 */
#include "platform/dos/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/append_journal.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos {
namespace {

constexpr int kMaxLinkHops = 40;


// The file a symbolic link (or a chain of them) leads to, existing or not.
Status FollowLinks(std::string path, std::string* target) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    // A name that lstat can't read ends the chain with success: a dangling link's missing target
    // is a valid place for a new file.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return Status{};
    }
    if (!LinkMayBeFollowed(path)) return Status{kAccessDenied};
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return StatusFromErrno(errno);
    link.resize(static_cast<std::size_t>(length));
    if (link.empty()) return Status{kPathNotFound};
    // A relative link counts from the folder that holds it: /d/middle containing data/A.DB leads
    // to /d/data/A.DB.
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return Status{kPathNotFound};
}

// Gives the new version the old one's owner and group where the process may,
// then its permission bits (a change of owner clears set-id bits).
void KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    // An unprivileged process usually can't give a file away but may set a group it belongs to, so
    // the group is tried alone; uid -1 leaves the owner as it is.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  fchmod(fd, old.st_mode & 07777);
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile() = default;

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    // Drops this object's own pending version before its members are overwritten. The source's
    // paths and journal pointer are emptied below, so its destructor can't drop the version that
    // moved here; the raw pointer stays valid because moving a unique_ptr leaves the journal where
    // it is.
    Abandon();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    new_version_path_ = std::exchange(other.new_version_path_, {});
    target_path_ = std::exchange(other.target_path_, {});
    target_existed_ = other.target_existed_;
    in_place_ = other.in_place_;
    journal_ = std::exchange(other.journal_, nullptr);
    own_journal_ = std::move(other.own_journal_);
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

Status ReplacementFile::Begin(std::string_view dos_path, ReplacementFile* replacement) {
  replacement->Abandon();
  if (dos_path.empty()) return Status{kPathNotFound};
  MappedPath mapped = MapPath(dos_path);
  if (!mapped.directory_found) return Status{kPathNotFound};
  return BeginHostPath(mapped.host_path, replacement);
}

Status ReplacementFile::Begin(std::string_view dos_path, ReplacementSet* set, ReplacementFile* replacement) {
  replacement->Abandon();
  if (!set->is_open()) return Status{kInvalidHandle};
  if (dos_path.empty()) return Status{kPathNotFound};
  MappedPath mapped = MapPath(dos_path);
  if (!mapped.directory_found) return Status{kPathNotFound};
  // Only a raw pointer to the set's journal is kept, so that journal must outlive a version still
  // pending in this replacement.
  return Prepare(mapped.host_path, &set->journal(), false, replacement);
}

Status ReplacementFile::LockTarget() {
  // Lock the target; when it was replaced while this run waited, start over.
  while (true) {
    struct stat st;
    target_existed_ = stat(target_path_.c_str(), &st) == 0;
    if (!target_existed_) {
      if (errno != ENOENT) return StatusFromErrno(errno);
      struct stat folder;
      if (stat(DirectoryOf(target_path_).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return Status{kPathNotFound};
      }
      return Status{};
    }
    if (S_ISDIR(st.st_mode)) return Status{kAccessDenied, EISDIR};
    // Tested on the mode itself because root passes the access check below even with the write
    // bits off.
    if ((st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
    if (faccessat(AT_FDCWD, target_path_.c_str(), W_OK, AT_EACCESS) != 0) return Status{kAccessDenied};
    // Open for writing: only a writer's lock keeps other writers out.
    if (Status status = File::OpenForReplacing(target_path_, &target_); !status.ok()) return status;
    if (Status status = target_.Lock(); !status.ok()) {
      target_.Close();
      return status;
    }
    FileIdentity held;
    FileIdentity named;
    // The lock sits on the opened file, not on its name. If another run renamed file 11 over file
    // 10 while this one waited for 10, held is 10 and named is 11, so the loop closes 10 and tries
    // 11.
    if (target_.Identity(&held).ok() && FileIdentityOfHostPath(target_path_, false, &named).ok() &&
        held.SameFileAs(named)) {
      return Status{};
    }
    target_.Close();
  }
}

Status ReplacementFile::BeginHostPath(std::string_view host_path, ReplacementFile* replacement) {
  replacement->Abandon();
  auto journal = std::make_unique<AppendJournal>();
  AppendJournal* shared = journal.get();
  replacement->own_journal_ = std::move(journal);
  return Prepare(host_path, shared, true, replacement);
}

Status ReplacementFile::Prepare(std::string_view host_path, AppendJournal* journal, bool own_journal,
                                ReplacementFile* replacement) {
  if (host_path.empty()) return Status{kPathNotFound};
  std::string target;
  if (Status status = FollowLinks(std::string(host_path), &target); !status.ok()) return status;
  struct stat folder;
  if (stat(DirectoryOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return Status{kPathNotFound};
  if (own_journal) {
    // The journal of the folder the new version goes to: also where a run on
    // this file through a link from elsewhere left its record.
    if (Status status = AppendJournal::Begin(DirectoryOf(target), journal); !status.ok()) return status;
  }
  replacement->journal_ = journal;
  replacement->target_path_ = target;
  if (Status status = replacement->LockTarget(); !status.ok()) {
    replacement->Abandon();
    return status;
  }
  Status status;
  // Unnamed where the file system allows and /proc/self/fd can link it in
  // later: nothing to leave behind until Commit links it in.
  bool unnamed = own_journal && access("/proc/self/fd", X_OK) == 0 &&
                 File::CreateUnnamed(DirectoryOf(target), target, &replacement->file_).ok();
  // A failed unnamed attempt is no error by itself: its status is discarded and the named attempt
  // decides. A version in a set comes here too, since only ReplacementFile::Commit links an
  // unnamed file in.
  if (!unnamed) {
    status = journal->CreateNewVersion(target, &replacement->file_, &replacement->new_version_path_);
  }
  if (status.code == kAccessDenied && replacement->target_existed_) {
    // The folder takes no new file, the file itself may be written: the
    // new contents are staged in the journal's folder and copied in place.
    status = journal->RewriteInPlace(target, &replacement->file_, &replacement->new_version_path_);
    replacement->in_place_ = status.ok();
    // Returns before the owner and mode step: the target itself stays and keeps its own.
    if (status.ok()) return Status{};
  }
  if (!status.ok()) {
    replacement->Abandon();
    return status;
  }
  struct stat st;
  if (replacement->target_.is_open() && fstat(replacement->target_.descriptor(), &st) == 0) {
    KeepOwnerAndMode(replacement->file_.descriptor(), st);
  } else {
    fchmod(replacement->file_.descriptor(), NewFileMode());
  }
  return Status{};
}

void ReplacementFile::Suspend() {
  file_.Close();
  target_.Close();
}

Status ReplacementFile::Resume() {
  if (journal_ == nullptr) return Status{kInvalidHandle};
  // The lock was given up meanwhile, so LockTarget runs in full again and target_ may now be a
  // different file under the same name.
  if (!target_.is_open() && target_existed_) {
    if (Status status = LockTarget(); !status.ok()) return status;
  }
  if (file_.is_open()) return Status{};
  if (in_place_) {
    // The staged new contents, appended to as they stand.
    if (Status status = File::OpenForReplacing(new_version_path_, &file_); !status.ok()) return status;
    return file_.SeekToEnd(nullptr);
  }
  return journal_->ReopenNewVersion(new_version_path_, &file_);
}

Status ReplacementFile::Commit(const std::function<bool()>& still_wanted) {
  if (own_journal_ == nullptr || !own_journal_->is_open()) return Status{kInvalidHandle};
  Status status;
  // An empty path means the file is still unnamed; it needs a name before the journal can rename
  // it.
  if (new_version_path_.empty()) status = own_journal_->LinkNewVersion(&file_, target_path_);
  if (status.ok()) status = own_journal_->Commit(still_wanted);
  if (!status.ok()) {
    Abandon();
    return status;
  }
  // Clearing the path keeps a later Abandon, such as the destructor's, from dropping the version
  // just put in place.
  new_version_path_.clear();
  file_.Close();
  target_.Close();  // releases the lock: waiting runs open the new file
  own_journal_.reset();
  journal_ = nullptr;
  return Status{};
}

// May be called repeatedly and at any stage. The version is dropped while the journal still
// exists, because journal_ may point at own_journal_, which is destroyed further down. A set's
// journal is left open for the set's other versions.
void ReplacementFile::Abandon() {
  in_place_ = false;
  file_.Close();
  if (journal_ != nullptr && !new_version_path_.empty()) journal_->DropNewVersion(new_version_path_);
  new_version_path_.clear();
  target_.Close();
  if (own_journal_ != nullptr) own_journal_->Close();
  own_journal_.reset();
  journal_ = nullptr;
}

ReplacementSet::ReplacementSet() = default;
ReplacementSet::~ReplacementSet() { Abandon(); }

Status ReplacementSet::Begin(std::string_view directory) {
  Abandon();
  journal_ = std::make_unique<AppendJournal>();
  Status status = AppendJournal::Begin(directory, journal_.get());
  // A journal that failed to begin is discarded, so is_open stays false and no version can join
  // the set.
  if (!status.ok()) journal_.reset();
  return status;
}

bool ReplacementSet::is_open() const { return journal_ != nullptr && journal_->is_open(); }

Status ReplacementSet::Commit() {
  if (!is_open()) return Status{kInvalidHandle};
  return journal_->Commit();
}

void ReplacementSet::Abandon() {
  if (journal_ != nullptr) journal_->Close();
  journal_.reset();
}

}  // namespace dos
