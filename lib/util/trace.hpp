// SPDX-License-Identifier: MIT
// Entry and exit tracing for library operations: one line at entry, one
// call per return, each carrying the line of the return and its value.
#pragma once

#include "util/source_location.hpp"
#include <sys/types.h>

#include <vesk/debug.h>

namespace vesk {

// Writes the entry trace on construction; each ret_* writes the exit trace
// for its result type and hands the value back, so a traced return reads
// `return tr.ret_int(n);`.  A destructor cannot do this: it knows neither
// the line of the return nor the value.  Methods are named by exit form
// rather than overloaded, since long, ssize_t and time_t are one type here
// and bool converts to int.
class trace {
public:
    explicit trace(const char *func, unsigned subsys,
                   vesk::source_location at = vesk::source_location::current()) noexcept
        : func_(func), subsys_(subsys)
    {
        vesk_debug_enter_v1(func_, "", int(at.line()), subsys_);
    }

    trace(const trace &) = delete;
    trace &operator=(const trace &) = delete;

    void ret_void(vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_v1(func_, "", int(at.line()), subsys_);
    }
    int ret_int(int v, vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_int_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    long ret_long(long v, vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_long_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    uint32_t ret_id(uint32_t v,
                    vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_id_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    size_t ret_size(size_t v,
                    vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_size_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    ssize_t ret_ssize(ssize_t v,
                      vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_ssize_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    int64_t ret_time(int64_t v,
                     vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_time_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    bool ret_bool(bool v, vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_bool_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    template <typename Char>
    Char *ret_str(Char *v, vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_str_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    template <typename Char>
    Char *ret_str_masked(Char *v,
                         vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_str_masked_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }
    template <typename T>
    T *ret_ptr(T *v, vesk::source_location at = vesk::source_location::current()) const noexcept
    {
        vesk_debug_exit_ptr_v1(func_, "", int(at.line()), subsys_, v);
        return v;
    }

private:
    const char *func_;
    unsigned subsys_;
};

} // namespace vesk
