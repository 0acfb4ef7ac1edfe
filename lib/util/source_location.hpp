// SPDX-License-Identifier: MIT
// The caller's line, for traces: a stand-in for std::source_location.
#pragma once

namespace vesk {

// libstdc++'s std::source_location needs __builtin_source_location, which
// clang gained only in version 15; the fuzzing and static-analysis builds
// use clang 14.  The traces need nothing but the line, and __builtin_LINE()
// as a default argument yields the line of the outermost call with gcc and
// clang alike, so `source_location at = source_location::current()` as a
// parameter default records the caller's line just as the standard one does.
class source_location {
public:
    static constexpr source_location current(unsigned line = __builtin_LINE()) noexcept
    {
        return source_location(line);
    }
    constexpr unsigned line() const noexcept { return line_; }

private:
    constexpr explicit source_location(unsigned line) noexcept : line_(line) {}
    unsigned line_;
};

} // namespace vesk
