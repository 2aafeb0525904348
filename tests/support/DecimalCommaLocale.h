#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <stdlib.h>

namespace testsupport {

// Sets the C numeric locale of this process to one with a decimal comma, as a host may do, and
// restores it afterwards. Uses an installed locale, else compiles a minimal one into a private
// folder (most build machines have only the C locales).
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : _previous(std::setlocale(LC_NUMERIC, nullptr)) {
        if (const char* path = std::getenv("LOCPATH"))
            _previousPath = path;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (activate(name))
                return;
        compileAndActivate();
    }

    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, _previous.c_str());
        if (_previousPath)
            setenv("LOCPATH", _previousPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (!_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(_folder, ignored);
        }
    }

    bool active() const { return _active; }

private:
    bool activate(const char* name) {
        _active = std::setlocale(LC_NUMERIC, name) != nullptr &&
                  std::string(std::localeconv()->decimal_point) == ",";
        if (!_active)
            std::setlocale(LC_NUMERIC, _previous.c_str());
        return _active;
    }

    void compileAndActivate() {
        std::string folder = (std::filesystem::temp_directory_path() / "tessolvik-locale-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            return;
        _folder = folder;
        std::ofstream(_folder / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                "grouping 3;3\nEND LC_NUMERIC\n";
        // The source defines only the numeric category, so localedef warns and must be forced.
        const std::string command = "localedef -c -i '" + (_folder / "comma.src").string() +
                                    "' -f ANSI_X3.4-1968 '" + (_folder / "comma").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return;
        setenv("LOCPATH", _folder.c_str(), 1);
        activate("comma");
    }

    const std::string _previous;
    std::optional<std::string> _previousPath;
    std::filesystem::path _folder;
    bool _active = false;
};

} // namespace testsupport
