// How the library says that something did not work. A function that can
// fail for a reason of its own (a description with a bad line, a data set
// that cannot be built, a file the builder would not lay out so) returns a
// Result<T>: its value, or the one line of text that says why not. What a
// file's data holds that the viewer would stop at or that kest check
// reports is not a failure but a finding, and comes as notices (reader.h,
// check.h) beside whatever could be read. A value that may just not be
// there, with nothing to explain (no path between two stations, no CP932
// form of a text), is an optional. Nothing in the library ends the run.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace dataset {

// The reason a Result carries instead of a value.
struct Failure {
    std::string why;
};

inline Failure Fail(std::string why) { return Failure{std::move(why)}; }

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure f) : v_(std::in_place_index<1>, std::move(f.why)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; asking a failed result for it throws std::bad_variant_access,
    // a fault of the caller that never reads outside the object.
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    // Why there is no value; empty when there is one.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_);
    }

  private:
    std::variant<T, std::string> v_;
};

}  // namespace dataset
