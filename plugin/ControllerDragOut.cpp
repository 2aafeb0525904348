#include "midi/TimeConversions.h"
#include "plugin/Controller.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tessolvik {

namespace {

namespace fs = std::filesystem;

/// Dragged-out files kept in the folder; older ones are removed before a new one is written.
constexpr std::size_t KeptFiles = 16;

/// A folder inside the temporary folder that only this user can read and write; empty
/// when there is none and it cannot be made (another user's folder of that name, a link).
fs::path UserTemporaryFolder() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return {};
    const fs::path folder = temporary / ("tessolvik-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return {};
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

/// Leaves room for one more file: the oldest ".mid" files beyond the kept number go.
void RemoveOldFiles(const fs::path& folder) {
    std::error_code error;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".mid")
            files.emplace_back(entry.last_write_time(error), entry.path());
    }
    if (files.size() < KeptFiles)
        return;
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + KeptFiles <= files.size(); ++i)
        fs::remove(files[i].second, error);
}

/// " %Y-%m-%d %H.%M.mid" in local time.
std::string FileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M", &local);
    return std::string(" ") + text + ".mid";
}

} // namespace

sp::MIDI::LiveStream LiveStreamOf(const sp::MIDI::LiveStreamTuple& tuple) {
    sp::MIDI::LiveStream live(tuple.filteredStream.begin(), tuple.filteredStream.end());
    for (const sp::MIDI::NoteOnElement& noteOn : tuple.activeNotes) {
        sp::MIDI::MixedElement element;
        sp::MIDI::ConvertElement(element, noteOn);
        live.push_back(element);
    }
    sp::MIDI::SortByTime(live);
    return live;
}

Controller::DragOutContent Controller::getDragOutContent() const {
    const sp::ElementBuffer& capture = dataModel.project.currentElement.elementBuffer;
    const sp::ElementBuffer::TimeOrderedCopy copy = capture.getTimeOrderedCopy();

    DragOutContent content;
    content.timeSetup.sampleRate = _timeSetup.sampleRate;
    const sp::GridSetup& grid = dataModel.project.gridSetup;
    if (grid.mode.load() == sp::GridSetup::Mode::MusicTime)
        content.timeSetup.bpm =
            UsableTempo(grid.hostTempo.value.load() ? grid.tempo.load() : grid.localTempo.load());
    else
        content.timeSetup.bpm = 120.0f;

    // Both ends of every finished note: the capture keeps a finished note as one element.
    const sp::MIDI::LiveStream live = WithNoteOns(LiveStreamOf(copy.stream));
    const sp::PianoRollData::Setup& show = dataModel.project.displayData.setup;
    if (!show.selectionMode.load()) {
        content.stream = live;
        content.length = sp::ToSeconds(sp::TimeValueSampleIndex{copy.lengthInSamples}, content.timeSetup);
        return content;
    }
    const SelectedRange range = SelectedRangeOf(show, copy.lengthInSamples);
    for (const sp::MIDI::MixedElement& e : live) {
        if (e.time.sampleIndex < range.start || e.time.sampleIndex >= range.end)
            continue;
        content.stream.push_back(e);
        content.stream.back().time.sampleIndex -= range.start;
    }
    content.length = sp::ToSeconds(sp::TimeValueSampleIndex{range.end - range.start}, content.timeSetup);
    return content;
}

std::string Controller::prepareDragOutFile() const {
    if (!midiFileWriter)
        return {};
    const fs::path folder = UserTemporaryFolder();
    if (folder.empty())
        return {};
    RemoveOldFiles(folder);
    const std::string path = (folder / FileName()).string();
    const DragOutContent content = getDragOutContent();
    if (!midiFileWriter(content.stream, path, content.length, content.timeSetup))
        return {};
    return path;
}

} // namespace tessolvik
