#pragma once

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

// Standard output of a shell command; empty when it cannot be run.
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t read = 0;
        while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), read);
        pclose(pipe);
    }
    return output;
}

// Names of the global functions a library defines ("T" entries of nm), optionally demangled.
inline std::set<std::string> DefinedFunctions(const std::string& library, bool demangle) {
    const std::string command = std::string("nm --defined-only --extern-only ") +
                                (demangle ? "--demangle " : "") + "'" + library + "' 2>/dev/null";
    std::set<std::string> names;
    std::istringstream lines(CommandOutput(command));
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> T <name>"; a demangled name may hold blanks of its own.
        const std::size_t afterAddress = line.find(' ');
        if (afterAddress != std::string::npos && line.compare(afterAddress, 3, " T ") == 0)
            names.insert(line.substr(afterAddress + 3));
    }
    return names;
}

} // namespace testsupport
