#pragma once

// Keeps the data model from one run to the next: the state document under the key "data" of a
// small XML properties file in the user's configuration folder. Only a controller built with
// `true` uses it; the plug-in never does.

#include "plugin/DataModel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sp {

class DataModelLoader {
public:
    /// Any thread. The process-wide store at DefaultFilePath(), made on first use.
    static DataModelLoader& instance();

    /// Any thread. The store's file: "tessolvik/tessolvik.tessolvik" under $XDG_CONFIG_HOME, else under
    /// ~/.config; empty when neither folder is known (the store then reads and writes nothing).
    static std::string DefaultFilePath();

    /// Not while processing. A store kept in the given file.
    explicit DataModelLoader(std::string filePath);
    /// Not while processing. Closes the store: a requested save that runs afterwards writes nothing.
    ~DataModelLoader();
    DataModelLoader(const DataModelLoader&) = delete;
    DataModelLoader& operator=(const DataModelLoader&) = delete;

    /// Any thread.
    const std::string& getFilePath() const { return _filePath; }

    /// Not while processing (the constructing thread, before the model is in use). Reads the
    /// stored document into the model, firing each value's action. When it fails (no file, no
    /// "data", a damaged document) it prints why and reads a fresh model's document into the
    /// model, so every saved field returns to its default and every action fires again.
    void Load(tessolvik::DataModel& model);

    /// Message thread. Writes the model's document into the file now, atomically (a temporary
    /// file beside it, then a rename). Other values of the file are kept. Returns whether the
    /// file was written. A caller that wants the writes of a burst of changes merged schedules
    /// this call SaveDelayMilliseconds after the last change.
    bool Save(tessolvik::DataModel& model);

    /// Any thread. How long a caller waits after the last change before it saves.
    static constexpr int SaveDelayMilliseconds = 333;

    /// Any thread. Counts one save that the caller posts to the message thread, where the
    /// posted job calls RunRequestedSave.
    void RequestSave();
    /// Message thread. The posted job: when the store is closed it forgets every request and
    /// writes nothing; otherwise it takes one request, if there is one, and saves.
    void RunRequestedSave(tessolvik::DataModel& model);
    /// Message thread. A job that serves every request made before it runs (a coalesced
    /// hop): when the store is closed it forgets them and writes nothing; otherwise, when any
    /// waits, it takes them all and saves once, since one write holds the model as it is now.
    void RunRequestedSaves(tessolvik::DataModel& model);

    /// Any thread. Requests not yet run.
    std::uint64_t getPendingSaveCount() const { return _pendingSaves.load(); }
    /// Any thread. After this no requested save writes.
    void close() { _closed.store(true); }
    /// Any thread.
    bool isClosed() const { return _closed.load(); }

    /// Name-value pairs in file order.
    using Properties = std::vector<std::pair<std::string, std::string>>;
    /// Any thread. The file's name-value pairs; empty when it cannot be read or is not a properties file.
    static Properties ReadProperties(const std::string& text);
    /// Any thread. The file's text for the pairs, values escaped for XML attributes.
    static std::string WriteProperties(const Properties& properties);

private:
    /// Any thread (set once).
    std::string _filePath;
    /// Any thread.
    std::atomic<std::uint64_t> _pendingSaves{0};
    /// Any thread.
    std::atomic<bool> _closed{false};
    /// Any thread. Keeps two saves from writing the file at once.
    std::mutex _fileMutex;
};

} // namespace sp
