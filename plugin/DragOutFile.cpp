/*
 * Works out a drag-out MIDI file: the stream and length it holds, its minute-stamped name, and a
 * per-user folder under the temporary folder. It also trims old drag-out files there and hands the
 * content and path to the caller's writer. WriteDragOutFile runs the steps in order: the folder,
 * pruning, the name, building the content, then the write. Any failure gives an empty path.
 */
#include "plugin/DragOutFile.h"

#include "midi/StreamConvert.h"
#include "midi/TimeConversions.h"
#include "plugin/MIDILog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

namespace tessolvik {

using namespace sp;
using namespace sp::MIDI;

namespace {

// 21, the length of every name DragOutFileName gives; the literal's terminating null is
// subtracted.
constexpr std::size_t fileNameLength = sizeof(" 2000-01-01 00.00.mid") - 1;

/// Whether the name is one DragOutFileName gives.
bool isDragOutFileName(const std::string& name) {
    // A '0' here stands for any decimal digit. Every other character must match exactly, so only
    // names of the generated shape are ever pruned.
    static constexpr char pattern[] = " 0000-00-00 00.00.mid";
    if (name.size() != fileNameLength)
        return false;
    for (std::size_t i = 0; i < fileNameLength; ++i) {
        // The cast to unsigned char keeps std::isdigit defined for bytes above 127.
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (pattern[i] == '0' ? !digit : name[i] != pattern[i])
            return false;
    }
    return true;
}

TimeValueSeconds secondsOf(std::int64_t samples, const TimeSetup& setup) {
    // ToSeconds takes a 32-bit sample index, so the count is clamped into [0, INT32_MAX]. A
    // negative length gives 0 seconds.
    const auto clamped = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(samples, 0, std::numeric_limits<std::int32_t>::max()));
    return ToSeconds(TimeValueSampleIndex{clamped}, setup);
}

} // namespace

DragOutContent MakeDragOutContent(const ElementBuffer::TimeOrderedCopy& capture, const DragOutSetup& setup) {
    DragOutContent content;
    content.timeSetup.sampleRate = setup.sampleRate;
    // Outside music time bpm is left as the time setup has it. Otherwise the host tempo or the
    // local tempo is taken, with 120 replacing zero or non-finite values.
    if (setup.musicTime)
        content.timeSetup.bpm = TempoOrDefault(setup.hostTempo ? setup.tempo : setup.localTempo);

    LiveStream all = StreamConvert::FromLiveStreamTuple(capture.stream);
    if (!setup.selectionMode) {
        content.stream = std::move(all);
        content.length = secondsOf(capture.lengthInSamples, content.timeSetup);
        return content;
    }

    SampleRange range = SelectedSampleRange(capture.lengthInSamples, setup.zoomHorizontal,
                                            setup.selectionFractionStart, setup.selectionFractionEnd);
    // A selection dragged right to left gives start after end. Swapping keeps the half-open test
    // below meaningful.
    if (range.start > range.end)
        std::swap(range.start, range.end);
    for (const MixedElement& element : all) {
        if (element.time.sampleIndex < range.start || element.time.sampleIndex >= range.end)
            continue;
        MixedElement moved = element;
        // The difference is taken in 64 bits so that it cannot overflow. For example, with a range
        // of 1000 to 3000, an element at 1500 moves to 500 and the length is 2000 samples.
        moved.time.sampleIndex =
            static_cast<std::int32_t>(std::int64_t{element.time.sampleIndex} - std::int64_t{range.start});
        content.stream.push_back(moved);
    }
    content.length = secondsOf(std::int64_t{range.end} - std::int64_t{range.start}, content.timeSetup);
    return content;
}

std::string DragOutFileName(std::time_t now) {
    std::tm local{};
    char text[64];
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H.%M", &local) == 0)
        return " 1970-01-01 00.00.mid";
    return std::string(" ") + text + ".mid";
}

std::string DragOutFolder(const std::string& temporaryFolder) {
    if (temporaryFolder.empty())
        return {};
    std::string folder = temporaryFolder;
    if (folder.back() != '/')
        folder += '/';
    const uid_t user = ::getuid();
    folder += "tessolvik-" + std::to_string(user);
    // An existing entry is accepted here and checked just below.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    // A name taken before us must be our own folder, not a link to somewhere else.
    struct stat info {};
    // lstat does not follow links, so a link is rejected, as is a non-directory or an entry owned
    // by another uid.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user)
        return {};
    // Permissions are tightened to owner-only when they differ; a chmod failure gives an empty
    // path.
    if ((info.st_mode & 07777) != S_IRWXU && ::chmod(folder.c_str(), S_IRWXU) != 0)
        return {};
    return folder;
}

void PruneDragOutFolder(const std::string& folder, std::time_t now) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::time_t, std::string>> files;
    std::error_code error;
    // Iteration stops at the first error; the files gathered up to then are still pruned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        struct stat info {};
        if (!isDragOutFileName(it->path().filename().string()) || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        files.emplace_back(info.st_mtime, path);
    }
    // Newest first, so index DragOutFilesKept and beyond are the surplus.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i >= DragOutFilesKept || now - files[i].first > DragOutFileLifetimeSeconds)
            ::unlink(files[i].second.c_str());
}

std::string WriteDragOutFile(const ElementBuffer::TimeOrderedCopy& capture, const DragOutSetup& setup,
                             const std::string& temporaryFolder, std::time_t now,
                             const DragOutWriter& write) {
    const std::string folder = DragOutFolder(temporaryFolder);
    if (folder.empty())
        return {};
    // Pruning runs before the new file exists, so the new file is never removed by its own call.
    PruneDragOutFolder(folder, now);
    const std::string path = folder + "/" + DragOutFileName(now);
    // An empty writer counts as a failed write.
    if (!write || !write(MakeDragOutContent(capture, setup), path))
        return {};
    return path;
}

} // namespace tessolvik
