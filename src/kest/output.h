// Every file kest writes goes through here: standard output, a file, or a
// directory of files (a CSV export). One policy for all of them, so that no
// command can lose a file the user had:
//   - an output that is one of the run's inputs is refused, --force or not;
//   - an existing regular file or directory is replaced only with force, and
//     only by its own kind (a file never becomes a directory nor the reverse);
//     the replacement keeps the old one's mode (and owner, where permitted);
//   - through a symbolic link, the file it points to is replaced;
//   - a FIFO, a character device or a socket is written into, never replaced;
//   - "-" (or no path) is standard output.
// What is written appears whole or not at all: a file is staged unnamed in
// the target's directory (on Linux) and given its name at Commit; where that
// cannot be done, a short hidden name is used and removed again if the run
// is interrupted (SIGINT, SIGTERM, SIGHUP). A file-size limit comes back as
// an error ("File too large"), never as a killed run.
//
// Use:
//   output::Output out = output::Output::File(path, force);
//   if (!out.Check({input})) { cli::Error(out.error()); return cli::kUsage; }
//   ...read and work...
//   if (!out.Open() || !out.Write(bytes) || !out.Commit()) { cli::Error(out.error()); ... }
// Errors are data: every false leaves one message in error(), naming the
// user's own path, for the command to report. Nothing is written to stderr
// here. An Output not committed leaves the target as it was and nothing
// behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kest::output {

class Output {
  public:
    // A file; a path that is empty or "-" is standard output.
    static Output File(std::string path, bool force);
    // A directory of the files named in members. An existing directory is
    // replaced (with force) only when it holds none but those names.
    static Output Directory(std::string path, bool force, std::vector<std::string> members);

    // Names that belong to the target, as suffixes of its name (a database's
    // "-journal", "-wal", "-shm"): removed with the old target when the new
    // one takes its place, so that no stale one is read with the new file.
    Output& WithCompanions(std::vector<std::string> suffixes);

    // Stages under a short hidden name, as on a file system that refuses
    // unnamed files: how the tests reach that path.
    Output& StageNamed();

    Output(Output&&) noexcept;
    Output& operator=(Output&&) noexcept;
    ~Output();  // drops what was staged unless it was committed

    // The policy above, applied before anything is read or written. inputs
    // are the paths of the files the run reads ("-": standard input).
    bool Check(const std::vector<std::string>& inputs);
    // Starts the output (after Check): the staged file or directory, or the
    // FIFO, device or standard output opened for writing.
    bool Open();
    // Appends to the file. Once a write has failed the later ones are not
    // tried, and Commit reports the first failure.
    bool Write(std::string_view bytes);
    // A directory output: one of its members, written whole.
    bool Add(const std::string& name, std::string_view bytes);
    // True when what was written can be taken back by Restart: a staged
    // file, not a stream that someone may already be reading.
    bool Restartable() const;
    // Empties a restartable file, as if nothing had been written (nor failed).
    void Restart();
    // Has the system start writing the staged bytes to the disk, so that
    // Commit finds less left to do (where the system offers it).
    void StartWriteback();
    // Puts the output in place of the target, in one step.
    bool Commit();

    bool ToStdout() const;
    // Standard output is a terminal (no place for binary data).
    bool ToTerminal() const;
    const std::string& error() const;

    struct State;

  private:
    explicit Output(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

// Flushes standard output at the end of a run (main's last step): a failure
// not yet reported (text that a full disk refused) is reported now, as one
// line on stderr, and turns a status of 0 or 1 into 2. A status of 2 is
// kept as it is, its reason already given.
int EndStdout(int status);

}  // namespace kest::output
