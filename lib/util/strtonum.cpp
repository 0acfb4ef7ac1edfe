// Bounded decimal conversion and the overflow-guarded array allocation.
#include <cerrno>
#include <cstdlib>

#include <vesk/util.h>

namespace {

enum class conv_state { none, valid, too_small, too_large };

struct conv_error {
    const char *errstr;
    int err;
};

constexpr bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Skips the digits left after the value went out of range.
const unsigned char *skip_digits(const unsigned char *cp)
{
    while (is_digit(*cp))
        cp++;
    return cp;
}

} // namespace

extern "C" long long vesk_strtonum_end_v1(const char *str, long long minval, long long maxval,
                                          char **endp, const char **errstr) noexcept
{
    if (minval > maxval) {
        errno = EINVAL;
        if (errstr != nullptr)
            *errstr = "invalid value";
        if (endp != nullptr)
            *endp = const_cast<char *>(str);
        return 0;
    }

    const auto *cp = reinterpret_cast<const unsigned char *>(str);
    while (is_space(*cp))
        cp++;
    bool negative = false;
    if (*cp == '+') {
        cp++;
    } else if (*cp == '-') {
        negative = true;
        cp++;
    }

    conv_state state = conv_state::none;
    long long result = 0;
    if (!negative) {
        const long long limit = maxval / 10;
        const long long last = maxval % 10;
        for (; is_digit(*cp); cp++) {
            const int d = *cp - '0';
            if (result > limit || (result == limit && d > last)) {
                state = conv_state::too_large;
                cp = skip_digits(cp);
                break;
            }
            result = result * 10 + d;
            state = conv_state::valid;
        }
        if (state != conv_state::too_large && result < minval)
            state = conv_state::too_small;
    } else {
        // Accumulate as a negative number so that LLONG_MIN converts.
        long long limit = minval / 10;
        long long last = -(minval % 10);
        if (minval % 10 > 0) {
            limit++;
            last = 10 - minval % 10;
        }
        for (; is_digit(*cp); cp++) {
            const int d = *cp - '0';
            if (result < limit || (result == limit && d > last)) {
                state = conv_state::too_small;
                cp = skip_digits(cp);
                break;
            }
            result = result * 10 - d;
            state = conv_state::valid;
        }
        if (state != conv_state::too_small && result > maxval)
            state = conv_state::too_large;
    }

    // Index by state; errno 0 means leave errno as it was.
    constexpr conv_error errors[] = {
        {nullptr, 0},
        {nullptr, 0},
        {"value too small", ERANGE},
        {"value too large", ERANGE},
    };
    const conv_error &e = errors[int(state)];
    if (e.err != 0) {
        errno = e.err;
        result = 0;
    }
    if (errstr != nullptr)
        *errstr = e.errstr;
    if (endp != nullptr)
        *endp = const_cast<char *>(state == conv_state::none ? str
                                                             : reinterpret_cast<const char *>(cp));
    return result;
}

extern "C" long long vesk_strtonum_v1(const char *str, long long minval, long long maxval,
                                      const char **errstr) noexcept
{
    char *end = nullptr;
    const char *err = nullptr;
    long long result = vesk_strtonum_end_v1(str, minval, maxval, &end, &err);
    if (end == str || *end != '\0') {
        // Nothing taken, or trailing text: not a whole number, whatever the
        // conversion itself said.
        errno = EINVAL;
        err = "invalid value";
        result = 0;
    }
    if (errstr != nullptr)
        *errstr = err;
    return result;
}

extern "C" void *vesk_reallocarray_v1(void *ptr, size_t nmemb, size_t size) noexcept
{
    size_t total = 0;
    if (__builtin_mul_overflow(nmemb, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::realloc(ptr, total);
}
