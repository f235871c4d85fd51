// A Turkish locale for tests of case-blind names: its C library does not
// fold 'I' to 'i', which ASCII does. Few systems have it installed, so it is
// generated once into the build tree (localedef, from the locales package)
// and found through LOCPATH.
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// Switches the whole C locale to tr_TR.UTF-8 for the object's life and back
// to "C" after; error() says why when it could not.
class TurkishLocale {
public:
    explicit TurkishLocale(const std::string &buildDir) {
        std::string dir = buildDir + "/test-locale";
        std::string target = dir + "/tr_TR.UTF-8";
        if (!std::filesystem::exists(target)) {
            std::filesystem::create_directories(dir);
            // Built beside and renamed, so two tests never see half a locale.
            std::string scratch = target + ".tmp" + std::to_string(getpid());
            std::string command = "localedef -i tr_TR -f UTF-8 '" + scratch + "' >/dev/null 2>&1";
            int rc = std::system(command.c_str());
            std::error_code ec;
            if (rc == 0) std::filesystem::rename(scratch, target, ec);
            std::filesystem::remove_all(scratch, ec);
            if (!std::filesystem::exists(target)) {
                error_ = "localedef could not build tr_TR.UTF-8 (is the locales package installed?)";
                return;
            }
        }
        setenv("LOCPATH", dir.c_str(), 1);
        if (!setlocale(LC_ALL, "tr_TR.UTF-8")) error_ = "setlocale(tr_TR.UTF-8) failed";
    }
    ~TurkishLocale() {
        setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    const std::string &error() const { return error_; }

private:
    std::string error_;
};

}  // namespace testsupport
