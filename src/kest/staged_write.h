// Output of kest dump and kest build: a file is written whole to a temporary
// beside it and renamed into place, so that a failed run never leaves a
// partial file behind; or the bytes go to standard output.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kest::staged {

// A file written piece by piece to a temporary in its directory and renamed
// into place by Commit, so that the output need not sit in memory whole and
// a reader of path never sees part of it. Every false comes after a
// "kest: ..." message on stderr; a file not committed leaves its temporary
// removed and path as it was.
class StagedFile {
  public:
    explicit StagedFile(std::string path) : path_(std::move(path)) {}
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Open();
    // Once a write has failed, the later ones are not tried; Commit reports it.
    bool Write(std::string_view bytes);
    // Empties the temporary to be written afresh, as if nothing had been
    // written to it (nor failed to be).
    void Restart();
    // Has the system start writing what was written out to the disk (where
    // it can), so that the rename of Commit finds less left to do.
    void StartWriteback();
    bool Commit();

  private:
    void Discard();

    std::string path_, temp_;
    int fd_ = -1;
    int write_errno_ = 0;  // the first failed write's, 0 while none failed
};

// The whole of bytes through a StagedFile.
bool WriteFile(const std::string& path, std::string_view bytes);

// True when standard output is a terminal.
bool StdoutIsTerminal();

// Writes bytes to standard output unchanged (no line-end translation on
// Windows). False after a message when the write fails.
bool WriteStdout(std::string_view bytes);

// Appends the whole of standard input, unchanged, to *out; false after a
// message when it cannot be read.
bool ReadStdin(std::string* out);

}  // namespace kest::staged
