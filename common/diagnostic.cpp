/*
 * Builds and writes the one-line reason for a failed file operation. A dos::Status becomes text
 * through ReasonText, DiagnosticLine joins it to the program and the escaped name, and Diagnose
 * writes the result to standard error after flushing the console.
 */
#include "common/diagnostic.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "platform/dos/dos_error.h"

namespace {

void AppendEscaped(unsigned char byte, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *out += "\\x";
  *out += kHex[byte >> 4];
  *out += kHex[byte & 0x0F];
}

}  // namespace

std::string SafeName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  while (!name.empty()) {
    char32_t code = 0;
    std::size_t length = Utf8CharacterAt(name, &code);
    // A length of 0 marks a byte that starts no UTF-8 character. It counts as one byte, so the
    // loop still advances and decoding resumes at the next byte.
    if (length == 0 || code < 0x20 || code == 0x7F || IsSteeringCharacter(code)) {
      if (length == 0) length = 1;
      for (std::size_t i = 0; i < length; ++i) AppendEscaped(static_cast<unsigned char>(name[i]), &safe);
    } else {
      safe.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return safe;
}

std::string ReasonText(dos::Status status) { return std::strerror(dos::SystemReason(status)); }

std::string WhyNoFile(std::string_view dos_path) {
  std::uint8_t attributes = 0;
  dos::Status status = dos::GetAttributes(dos_path, &attributes);
  // An empty path counts as not found whatever GetAttributes answered. A directory is looked up
  // successfully, so its status has to be replaced to yield a reason.
  if (dos_path.empty()) status = dos::Status{dos::kFileNotFound};
  else if (status.ok() && (attributes & dos::kAttributeDirectory) != 0) status = dos::Status{dos::kAccessDenied, EISDIR};
  return ReasonText(status);
}

std::string DiagnosticLine(std::string_view program, std::string_view name, std::string_view reason) {
  std::string line(program);
  line += ": ";
  line += SafeName(name);
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

void Diagnose(Console& console, std::string_view name, std::string_view reason) {
  console.Flush();
  std::string line = DiagnosticLine(program_invocation_short_name, name, reason);
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

void Diagnose(Console& console, std::string_view name, dos::Status status) {
  Diagnose(console, name, ReasonText(status));
}
