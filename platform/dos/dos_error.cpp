/*
 * Translates errno values to DOS codes, and a Status back to an errno. Several errno values share
 * one code, so going out and back through the code alone can give a different errno.
 */
#include "platform/dos/dos_error.h"

#include "platform/dos/dos_file.h"

#include <cerrno>

namespace dos {

int ErrorFromErrno(int error_number, bool writing) {
  switch (error_number) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EINVAL: return kInvalidAccess;
    case ENODEV:
    case ENXIO: return kInvalidDrive;
    case EXDEV: return kNotSameDevice;
    case EEXIST: return kFileExists;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kShortWrite;
    // The one place writing matters: EIO gives 101 when writing, otherwise 100.
    default: return writing ? kDiskWriteError : kDiskReadError;
  }
}

int SystemReason(Status status) {
  // A kept errno wins because the code has lost detail: EROFS maps to 5, which would come back as
  // EACCES.
  if (status.system_error != 0) return status.system_error;
  switch (status.code) {
    case kOk: return 0;
    case kFileNotFound:
    case kPathNotFound: return ENOENT;
    case kTooManyOpenFiles: return EMFILE;
    case kAccessDenied: return EACCES;
    case kInvalidHandle: return EBADF;
    case kNotEnoughMemory: return ENOMEM;
    case kInvalidAccess: return EINVAL;
    case kInvalidDrive: return ENODEV;
    case kNotSameDevice: return EXDEV;
    case kFileExists: return EEXIST;
    case kShortWrite: return ENOSPC;
    // Read and write faults (100, 101) end here, as does any unlisted code.
    default: return EIO;
  }
}

}  // namespace dos
