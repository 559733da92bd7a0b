/*
 * Encodes a picture in memory, then puts it at a path through a replacement file. WriteEncoded
 * receives the outcome of the encoding and turns a failure there or in a file step into one
 * "Cannot write" message.
 */
#include "platform/present/png_file.h"

#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/replacement_file.h"

namespace present {

namespace {

// The encoded picture to `path` as a replacement file.
bool WriteEncoded(const std::string& path, bool encoded, const std::string& bytes, const std::string& reason,
                  std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "Cannot write " + path + ": " + why;
    return false;
  };
  // A failed encoding ends here, before any file work begins.
  if (!encoded) return fail(reason);
  dos::ReplacementFile replacement;
  // The path of a setting is a Linux path: used as typed.
  dos::Status status = dos::ReplacementFile::BeginHostPath(path, &replacement);
  // Each step runs only while the status is good, so the error reported below is the first one and
  // a failed write is not committed.
  if (status.ok()) status = replacement.file().WriteAll(bytes);
  if (status.ok()) status = replacement.Commit();
  if (!status.ok()) {
    replacement.Abandon();
    return fail(std::strerror(dos::SystemReason(status)));  // in the system's own words
  }
  return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const pc::MonitorPicture& picture, std::string* error) {
  std::string bytes, reason;
  const bool encoded = EncodePng(picture, &bytes, &reason);
  return WriteEncoded(path, encoded, bytes, reason, error);
}

bool WritePngFile(const std::string& path, const pc::NumberedPicture& picture, std::string* error) {
  // The reason is preset for a picture that fails the size test and so never reaches EncodePng;
  // 320 by 200 needs at least 64000 numbers.
  std::string bytes, reason = "no picture";
  bool encoded = false;
  if (picture.width > 0 && picture.height > 0 &&
      picture.numbers.size() >= static_cast<std::size_t>(picture.width) * picture.height) {
    IndexedPicture indexed;
    IndexPicture(picture, &indexed);
    encoded = EncodePng(indexed, &bytes, &reason);
  }
  return WriteEncoded(path, encoded, bytes, reason, error);
}

}  // namespace present
