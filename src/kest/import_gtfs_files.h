// The files of a transit feed as it is handed over: a directory of .txt
// files, or a zip archive read where it lies (its members are inflated into
// memory one at a time, never written out).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kest::gtfs {

class FeedFiles {
  public:
    ~FeedFiles();
    FeedFiles(FeedFiles&&) noexcept;
    FeedFiles& operator=(FeedFiles&&) noexcept;

    // The feed at path: a directory, or a file taken for a zip archive. No
    // value, and *error set, when it cannot be opened.
    static std::optional<FeedFiles> Open(const std::string& path, std::string* error);
    // A feed already in memory: its files by name, as a directory holds
    // them, or the bytes of a zip archive (no value, and *error set, when
    // they are none; the build must read zip archives).
    static FeedFiles InMemory(std::map<std::string, std::string> files);
    static std::optional<FeedFiles> OpenZip(std::string bytes, std::string* error);

    // The bytes of the named member. No value with *error empty when the
    // feed has no such file; with *error set when it cannot be read.
    std::optional<std::string> Read(const std::string& name, std::string* error) const;

  private:
    struct Impl;
    explicit FeedFiles(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The files of a feed that the importer reads, required or not.
inline constexpr const char* kFeedFiles[] = {"agency.txt",         "stops.txt",     "routes.txt",
                                             "trips.txt",          "stop_times.txt", "calendar.txt",
                                             "calendar_dates.txt", "transfers.txt", "translations.txt"};

// True when this build reads zip archives (the Windows build reads
// directories only).
bool ReadsZip();

}  // namespace kest::gtfs
