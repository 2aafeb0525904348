/*
 * Keeps the model's state document as the "data" value of a small XML properties file. Load reads
 * the file's pairs and hands the "data" text to StateDocument::Read; Save builds the model's
 * document, merges it into the pairs already in the file and rewrites the whole file through a
 * temporary copy and a rename. A minimal reader and writer handle only VALUE tags with name and
 * val attributes, escaping values both ways. Saves are counted from any thread with RequestSave
 * and served on the message thread by RunRequestedSave or RunRequestedSaves, which write nothing
 * once close has been called.
 */
#include "plugin/DataModelLoader.h"

#include "plugin/StateDocument.h"
#include "plugin/StateText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace sp {

namespace {

constexpr const char* ProductName = "tessolvik";
constexpr const char* DataKey = "data";

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes beside the file, flushes to disk, then renames over it, so that a reader or a crash
/// sees the old file or the new one, never a part.
bool writeFileAtomically(const std::string& path, const std::string& contents) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), error);
        if (error)
            return false;
    }
    // The process id keeps two processes from sharing a temporary name: for x.tessolvik and pid
    // 4242 it is x.tessolvik.tmp4242, in the same folder as the target, so the rename stays within
    // one file system.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    bool ok = true;
    // A short write continues from where it stopped; a call interrupted with EINTR is tried again,
    // and any other error ends the loop.
    while (ok && written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            ok = false;
    }
    // The data reaches disk before the rename, and close runs even after an earlier failure; any
    // failure removes the temporary file and leaves the old file as it was.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

void appendEscaped(std::string& out, const std::string& value) {
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Other bytes below 0x20 become decimal references so they survive inside an
            // attribute: a newline is written as &#10;, which unescape reads back as code point
            // 10.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
}

/// An attribute value with its entities resolved; false for an unknown or broken entity.
bool unescape(const std::string& value, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        const std::size_t end = value.find(';', i);
        if (end == std::string::npos)
            return false;
        const std::string name = value.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // Numeric references take decimal digits or, after x or X, hexadecimal ones, at most
            // eight, so &#x41; gives 0x41. Zero, values above 0x10FFFF and the surrogates 0xD800
            // to 0xDFFF fail, and so do trailing non-digits, because strtoul then stops before the
            // end.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8)
                return false;
            char* stop = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (*stop != '\0' || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            tessolvik::StateText::AppendUTF8(out, static_cast<std::uint32_t>(cp));
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

/// The value of attribute name inside one tag's text, or false when it has none.
bool attribute(const std::string& tag, const std::string& name, std::string& value) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string::npos) {
        // The name must follow whitespace, so val does not match inside interval; a match not
        // followed by optional spaces and '=' is skipped and the search resumes one character
        // later.
        const bool startsWord = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                                           tag[at - 1] == '\r');
        std::size_t p = at + name.size();
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r'))
            ++p;
        if (!startsWord || p >= tag.size() || tag[p] != '=') {
            ++at;
            continue;
        }
        ++p;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r'))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            return false;
        const char quote = tag[p];
        const std::size_t end = tag.find(quote, p + 1);
        if (end == std::string::npos)
            return false;
        return unescape(tag.substr(p + 1, end - p - 1), value);
    }
    return false;
}

} // namespace

DataModelLoader& DataModelLoader::instance() {
    static DataModelLoader loader(DefaultFilePath());
    return loader;
}

std::string DataModelLoader::DefaultFilePath() {
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is invalid by its own rules and is ignored.
    if (config != nullptr && config[0] == '/')
        folder = config;
    else if (home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.config";
    else
        return {};
    // With HOME=/h and no XDG_CONFIG_HOME this gives /h/.config/tessolvik/tessolvik.tessolvik.
    return folder + "/" + ProductName + "/" + ProductName + "." + ProductName;
}

DataModelLoader::DataModelLoader(std::string filePath) : _filePath(std::move(filePath)) {}

DataModelLoader::~DataModelLoader() {
    close();
}

DataModelLoader::Properties DataModelLoader::ReadProperties(const std::string& text) {
    Properties properties;
    if (text.find("<PROPERTIES") == std::string::npos)
        return properties;
    std::size_t at = 0;
    while ((at = text.find("<VALUE", at)) != std::string::npos) {
        // A tag runs to the next '>'; WriteProperties escapes '>' in names and values, so its own
        // files never end a tag early.
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        const std::string tag = text.substr(at, end - at);
        std::string name;
        std::string value;
        if (attribute(tag, "name", name) && attribute(tag, "val", value)) {
            // A repeated name overwrites the earlier value in place: the last value wins and the
            // first position is kept.
            bool replaced = false;
            for (auto& [key, old] : properties)
                if (key == name) {
                    old = value;
                    replaced = true;
                }
            if (!replaced)
                properties.emplace_back(name, value);
        }
        at = end;
    }
    return properties;
}

std::string DataModelLoader::WriteProperties(const Properties& properties) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (const auto& [name, value] : properties) {
        out += "  <VALUE name=\"";
        appendEscaped(out, name);
        out += "\" val=\"";
        appendEscaped(out, value);
        out += "\"/>\n";
    }
    out += "</PROPERTIES>\n";
    return out;
}

void DataModelLoader::Load(tessolvik::DataModel& model) {
    // With no file path, no readable file or no "data" pair, the model reads the document {}.
    std::string text = "{}";
    if (!_filePath.empty()) {
        // The lock covers only the file read, so the file is not read while a save rewrites it;
        // the model itself is read outside the lock.
        std::lock_guard<std::mutex> lock(_fileMutex);
        for (const auto& [name, value] : ReadProperties(readWholeFile(_filePath)))
            if (name == DataKey)
                text = value;
    }
    try {
        tessolvik::StateDocument::Read(model, text);
    } catch (const std::exception& error) {
        std::printf("%s: couldn't load state: '%s'\n", ProductName, error.what());
        // After a failure the model takes a fresh DataModel's saved document, returning saved
        // fields to their defaults; a failure there too is only printed.
        try {
            tessolvik::DataModel defaults;
            tessolvik::StateDocument::Read(model, tessolvik::StateDocument::Save(defaults));
        } catch (const std::exception& resetError) {
            std::printf("error saving json: %s", resetError.what());
        }
    }
}

bool DataModelLoader::Save(tessolvik::DataModel& model) {
    if (_filePath.empty())
        return false;
    const std::string document = tessolvik::StateDocument::Save(model);
    std::lock_guard<std::mutex> lock(_fileMutex);
    // The file is read again under the lock so pairs other than "data" survive; when it cannot be
    // read, only "data" is written.
    Properties properties = ReadProperties(readWholeFile(_filePath));
    bool found = false;
    for (auto& [name, value] : properties)
        if (name == DataKey) {
            value = document;
            found = true;
        }
    if (!found)
        properties.emplace_back(DataKey, document);
    return writeFileAtomically(_filePath, WriteProperties(properties));
}

void DataModelLoader::RequestSave() {
    _pendingSaves.fetch_add(1);
}

void DataModelLoader::RunRequestedSave(tessolvik::DataModel& model) {
    if (isClosed()) {
        _pendingSaves.store(0);
        return;
    }
    // Takes one request: a failed compare_exchange_weak reloads pending and tries again, and the
    // loop ends when the count is zero or the decrement succeeds. With three pending the count
    // becomes two and one save runs.
    std::uint64_t pending = _pendingSaves.load();
    while (pending != 0 && !_pendingSaves.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending != 0)
        Save(model);
}

void DataModelLoader::RunRequestedSaves(tessolvik::DataModel& model) {
    if (isClosed()) {
        _pendingSaves.store(0);
        return;
    }
    // All requests go at once: with three pending the count becomes zero and one save writes the
    // model as it is now.
    if (_pendingSaves.exchange(0) != 0)
        Save(model);
}

} // namespace sp
