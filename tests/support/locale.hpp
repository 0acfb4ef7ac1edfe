// SPDX-License-Identifier: MIT
// A locale whose letter case is not ASCII's, for the tests of what must
// not depend on the locale.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace vesk::test {

// The program switched to a Turkish single-byte locale, in which the lower
// case of "I" is the dotless i, for as long as the object lives; then back
// to "C".  Few machines have it installed, so it is built with localedef
// into dir (made here).  When that or the switch fails, skip_reason() says
// why and the locale is left alone.
class turkish_locale {
  public:
    static constexpr const char *name = "tr_TR.ISO-8859-9";

    explicit turkish_locale(const std::string &dir)
    {
        mkdir(dir.c_str(), 0755);
        const std::string cmd =
            "localedef -i tr_TR -f ISO-8859-9 '" + dir + "/" + name + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            why_ = "cannot build a Turkish locale here (localedef or its sources missing)";
            return;
        }
        const char *old_locpath = std::getenv("LOCPATH");
        const std::string saved_locpath = old_locpath != nullptr ? old_locpath : "";
        setenv("LOCPATH", dir.c_str(), 1);
        const bool switched = std::setlocale(LC_ALL, name) != nullptr;
        if (old_locpath != nullptr)
            setenv("LOCPATH", saved_locpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (!switched)
            why_ = "the C library would not load the locale it built";
    }
    ~turkish_locale()
    {
        if (why_.empty())
            std::setlocale(LC_ALL, "C");
    }
    turkish_locale(const turkish_locale &) = delete;
    turkish_locale &operator=(const turkish_locale &) = delete;

    // Empty when the program runs in the Turkish locale.
    const std::string &skip_reason() const { return why_; }

  private:
    std::string why_;
};

} // namespace vesk::test
