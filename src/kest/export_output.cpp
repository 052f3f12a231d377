// Writing an export's output through a temporary beside its target.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "export.h"

namespace kest::exporting {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no one else uses: the target's own name,
// a mark, the process and a counter.
std::string Beside(const std::string& target, const char* mark, unsigned attempt) {
    static std::atomic<unsigned> serial{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return target + mark + std::to_string(getpid()) + "-" + std::to_string(serial++) + "-" +
           std::to_string((static_cast<unsigned long long>(now) + attempt) % 1000000);
}

}  // namespace

StagedOutput::StagedOutput(std::string target, Kind kind)
    : target_(std::move(target)), kind_(kind) {
    while (target_.size() > 1 && (target_.back() == '/' || target_.back() == '\\'))
        target_.pop_back();
}

StagedOutput::~StagedOutput() {
    if (temp_.empty() || committed_) return;
    std::error_code ec;
    fs::remove_all(temp_, ec);
}

bool StagedOutput::MayWrite(bool force, std::string* error) const {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target_, ec);
    if (!fs::exists(st)) return true;
    if (!force) {
        *error = target_ + " exists; give --force to replace it";
        return false;
    }
    if (kind_ == Kind::kFile && fs::is_directory(st)) {
        *error = target_ + " is a directory; not replacing it with a file";
        return false;
    }
    if (kind_ == Kind::kDirectory && fs::is_directory(st)) {
        // Only an earlier export is replaced: a directory that holds anything
        // else is more likely a mistyped path than output to throw away.
        const std::vector<std::string>& ours = CsvFileNames();
        for (const fs::directory_entry& entry : fs::directory_iterator(target_, ec)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() ||
                std::find(ours.begin(), ours.end(), name) == ours.end()) {
                *error = target_ + " holds " + name +
                         ", which is no file of an export; not replacing it";
                return false;
            }
        }
        if (ec) {
            *error = target_ + ": " + ec.message();
            return false;
        }
    }
    return true;
}

std::optional<std::string> StagedOutput::Begin(std::string* error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = Beside(target_, ".kest-tmp-", attempt);
        if (kind_ == Kind::kFile) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                close(fd);
                temp_ = path;
                return temp_;
            }
            if (errno == EEXIST) continue;
            *error = path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::error_code ec;
        if (fs::create_directory(path, ec)) {
            temp_ = path;
            return temp_;
        }
        if (ec) {
            *error = path + ": " + ec.message();
            return std::nullopt;
        }
    }
    *error = target_ + ": no free name for a temporary beside it";
    return std::nullopt;
}

bool StagedOutput::Commit(std::string* error) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target_, ec);
    if (kind_ == Kind::kDirectory && fs::exists(st)) {
        // A directory cannot be renamed over another: the old one steps
        // aside first and comes back if the new one cannot take its place.
        const std::string old = Beside(target_, ".kest-old-", 0);
        fs::rename(target_, old, ec);
        if (ec) {
            *error = target_ + ": " + ec.message();
            return false;
        }
        fs::rename(temp_, target_, ec);
        if (ec) {
            std::error_code back;
            fs::rename(old, target_, back);
            *error = target_ + ": " + ec.message();
            return false;
        }
        committed_ = true;
        fs::remove_all(old, ec);
        return true;
    }
    fs::rename(temp_, target_, ec);
    if (ec) {
        *error = target_ + ": " + ec.message();
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace kest::exporting
