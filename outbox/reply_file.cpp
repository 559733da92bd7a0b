#include "outbox/reply_file.h"

#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos/dos_error.h"

dos::Status ReplyFile::WritePieces(const MessageBuffer& messages, std::size_t* written) {
  *written = 0;
  const std::vector<MessageBuffer::Piece>& pieces = messages.finished();
  std::vector<iovec> vectors;
  vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t piece = 0;
  std::size_t into_piece = 0;  // bytes of `piece` already written
  while (piece < pieces.size()) {
    vectors.clear();
    for (std::size_t i = piece; i < pieces.size() && vectors.size() < IOV_MAX; ++i) {
      std::size_t skip = i == piece ? into_piece : 0;
      vectors.push_back({const_cast<char*>(messages.data() + pieces[i].offset + skip), pieces[i].size - skip});
    }
    ssize_t n = ::writev(file_.descriptor(), vectors.data(), static_cast<int>(vectors.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // As on DOS, a full disk or a file-size limit shows as a short write.
      int code = dos::ErrorFromErrno(n < 0 ? errno : ENOSPC, true);
      return dos::Status{code};
    }
    *written += static_cast<std::size_t>(n);
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      std::size_t rest = pieces[piece].size - into_piece;
      if (left < rest) {
        into_piece += left;
        break;
      }
      left -= rest;
      ++piece;
      into_piece = 0;
    }
  }
  return {};
}

dos::Status ReplyFile::Write(MessageBuffer* messages) {
  if (messages->finished().empty()) return {};
  std::size_t written = 0;
  dos::Status status = WritePieces(*messages, &written);
  if (status.ok()) {
    messages_written_ += static_cast<std::int64_t>(messages->finished().size());
    end_ += written;
  } else {
    std::size_t whole = 0;
    for (const MessageBuffer::Piece& piece : messages->finished()) {
      if (whole + piece.size > written) break;
      whole += piece.size;
      ++messages_written_;
    }
    end_ += whole;
    CutBack(end_);
  }
  messages->ClearFinished();
  return status;
}

void ReplyFile::CutBack(std::uint64_t size) {
  if (file_.Truncate(size).ok()) file_.Seek(size);
}
