#pragma once
// A comma-decimal numeric locale for the tests of texts that must not depend
// on the process locale (a host may set one: "%e" would then write
// "5,115000e+02"). useCommaDecimalLocale sets LC_NUMERIC to an installed
// comma locale, or to one it builds with localedef when none is installed;
// false when neither works (the test then skips). ScopedCommaLocale puts
// "C" back when it goes.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vk::test {

inline bool useCommaDecimalLocale()
{
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "xx_XX.UTF-8"};
    auto tryComma = [&]() -> bool {
        for (const char* name : commaLocales)
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                char probe[16];
                std::snprintf(probe, sizeof probe, "%.1f", 0.5);
                if (std::string(probe) == "0,5")
                    return true;
                std::setlocale(LC_NUMERIC, "C");
            }
        return false;
    };
    if (tryComma())
        return true;
    // Build a locale that only defines a comma decimal point.
    const auto dir = std::filesystem::temp_directory_path() / ("vk-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "comma.src";
    if (FILE* f = std::fopen(source.c_str(), "w")) {
        std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
        std::fclose(f);
    }
    const std::string command
        = "localedef -c -i '" + source.string() + "' -f UTF-8 '" + (dir / "xx_XX.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.c_str());
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = tryComma();
    ::unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok;
}

class ScopedCommaLocale {
public:
    ScopedCommaLocale()
        : active_(useCommaDecimalLocale())
    {}
    ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    // Whether the comma locale is in force.
    bool active() const { return active_; }

private:
    bool active_;
};

} // namespace vk::test
