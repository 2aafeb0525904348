/*
 * Exercises the plugin's state document: Save turns a DataModel into JSON text and Load reads such
 * text back into a model, firing the model's actions as it goes and stopping at the first value it
 * refuses while keeping the parts read before it. The helpers build the input: record feeds raw
 * MIDI through a stream parser and recorder block by block, fillModel sets every part to
 * non-default values, and reached measures how far a load got by one marker per part. Further
 * groups check HostSwitchesAfterLoad against the switches a load really leaves, the StateText
 * reader and byte-array writer against the JSON library, the CaptureCBOR encoder and decoder
 * against the library's CBOR, and the pairing a load does on captured MIDI.
 */
#include "plugin/StateDocument.h"

#include "ControllerDriver.h"
#include "midi/BufferRecorder.h"
#include "midi/StreamIO.h"
#include "midi/TextRendering.h"
#include "plugin/CaptureCBOR.h"
#include "plugin/HostParameters.h"
#include "plugin/StateText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using tessolvik::DataModel;
using tessolvik::StateDocument::Load;
using tessolvik::StateDocument::Save;

// Reads the named file whole, in binary so no line endings change; if the file cannot be opened
// the stream yields nothing and the result is empty, which callers assert against before using it.
std::string readFile(const std::string& name) {
    std::ifstream in(std::string(TESSOLVIK_PLUGIN_TEST_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds one raw element from its bytes, its sample time and its port, which defaults to 0; the
// time may be negative or past a capture's end, as some cases below need.
sp::MIDI::RawDataElement raw(std::int32_t time, std::vector<std::uint8_t> bytes, std::uint32_t port = 0) {
    sp::MIDI::RawDataElement element;
    element.rawData.assign(bytes.begin(), bytes.end());
    element.time.sampleIndex = time;
    element.port = port;
    return element;
}

/// Records blocks of raw MIDI into the capture the way the processing road does: parsed and
/// paired by a stream I/O that lives across blocks, written by the recorder block by block.
void record(sp::ElementBuffer& buffer, const std::vector<sp::MIDI::RawDataElement>& messages,
            std::int32_t blocks, std::int32_t blockLength) {
    // The stream I/O is made once, outside the block loop, so a note-on recorded in one block is
    // still open when its note-off arrives in a later block; one made per block would lose that
    // state.
    sp::StreamIO io;
    sp::PlainBufferRecorder recorder(buffer);
    for (std::int32_t b = 0; b < blocks; ++b) {
        // Block b covers the half-open range [b * blockLength, start + blockLength); with
        // blockLength 500, block 4 covers 2000 to 2499, so the message at 2200 lands there and the
        // one at 2500 lands in block 5.
        const std::int32_t start = b * blockLength;
        std::vector<sp::MIDI::RawDataElement> block;
        for (const sp::MIDI::RawDataElement& m : messages)
            if (m.time.sampleIndex >= start && m.time.sampleIndex < start + blockLength)
                block.push_back(m);
        // Messages outside every block are dropped; with 24 blocks of 500 the last sample covered
        // is 11999, so every message fillModel passes is recorded.
        recorder.recordMessages(io.convertInputStream(block), {start, blockLength});
    }
}

/// A model that differs from a fresh one in every part the document carries, with a capture
/// of notes (one still sounding), controllers, pitch bend, both pressures and a program change,
/// recorded past the end of its 10-second circle so that the record position is not 0.
void fillModel(DataModel& model) {
    // Device names with a quote, a newline, a backslash and a non-ASCII UTF-8 sequence make the
    // writer escape text and carry multi-byte characters unchanged.
    sp::IOSetup& io = model.setup.standaloneOutput;
    io.midiInput.value = "In \"one\"\n";
    io.midiOutput.value = "Out \\ two";
    io.audioInput.value = "A-in \xc3\xa9";
    io.audioOutput.value = "A-out";
    io.requestedSampleRate.value = 48000;
    io.requestedBufferSize.value = 256;
    model.setup.bufferSizeSeconds.value = 10;
    model.setup.resizeNotes.value = true;
    model.setup.displaySetup.value = true;

    // The display setup gets a 19-step EDO, hidden controllers, channel index 2 and SysEx,
    // narrower note counts and a selection, so each of these fields differs from the fresh model's
    // document.
    sp::PianoRollData::Setup& shown = model.project.displayData.setup;
    shown.edo.store(19);
    shown.showCC.store(false);
    shown.showChannel[2].store(false);
    shown.showSX.store(false);
    shown.minNoteCount.store(30);
    shown.maxNoteCount.store(100);
    shown.minPitchOffset.store(12);
    shown.zoomVertical = 0.25f;
    shown.scrollVertical = 0.1f;
    shown.selectionFractionStart.store(0.2f);
    shown.selectionFractionEnd.store(0.7f);
    shown.selectionMode.store(true);
    shown.colorMode.store(true);

    sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
    // At a sample rate of 1000 one sample is one millisecond, so a 10-second capture is a circle
    // of 10000 samples and a message at 2200 sits 2.2 s in.
    buffer.conversionTimeSetup.sampleRate = 1000;
    buffer.par.timeSetup.sampleRate = 1000;
    buffer.par.timeSetup.bpm = 96.5f;
    buffer.par.timeSetup.defaultSMPTERate = sp::SMPTEFrameRateEnum::FPS30;
    buffer.par.lengthSeconds = sp::TimeValueSeconds{10.0f};
    // A note of pitch 60 from 2200 to 2500, a controller, pitch bend, channel and key pressure, a
    // program change, a pitch-72 note from 9500 to 10400 that crosses the 10000 end, a pitch-40
    // note-on at 11000 with no note-off, and a controller followed by one more byte; 24 blocks of
    // 500 record 12000 samples, past the circle.
    record(buffer,
           {raw(2200, {0x90, 60, 100}), raw(2250, {0xB0, 7, 100}), raw(2500, {0x80, 60, 64}),
            raw(3000, {0xE1, 0x00, 0x50}), raw(3300, {0xD2, 90}), raw(3400, {0xA3, 64, 33}),
            raw(4100, {0xC4, 12}), raw(9500, {0x91, 72, 90}), raw(10400, {0x81, 72, 0}),
            raw(11000, {0x95, 40, 50}), raw(11500, {0xB5, 1, 2, 3})},
           24, 500);
    // Paused and select switch both set, so the capture's own flags round-trip as well as its
    // data.
    model.project.currentElement.paused.value = true;
    model.project.currentElement.selectEnabled.value = true;

    // Every grid field takes a value unlike the fresh document's, including MusicTime mode and
    // Host transport, which the default writes as Seconds and Local.
    sp::GridSetup& grid = model.project.gridSetup;
    grid.tempo.store(90.0f);
    grid.localTempo.store(0.1f);
    grid.subdivision.store(5);
    grid.triplet.store(true);
    grid.baseGridDivision.store(10);
    grid.baseGridSubdivision.store(2);
    grid.mode.store(sp::GridSetup::Mode::MusicTime);
    grid.transportMode.store(sp::GridSetup::TransportMode::Host);
    grid.snapObjects.value = true;
    grid.hostSync.value = true;

    model.displaySetup.value = true;
    model.displayPlus.value = true;
}

// Joins the debug text of each filtered element with separators, so two captures compare as one
// string and a failing check prints both in full.
std::string describe(const sp::ElementBuffer::TimeOrderedCopy& copy) {
    std::ostringstream text;
    for (const sp::MIDI::MixedElement& e : copy.stream.filteredStream)
        text << sp::ToDebugString(e) << " | ";
    return text.str();
}

// A fresh model writes exactly this text: keys sorted at every level, floats with a fractional
// part, and an empty capture as the single byte 128, which in CBOR is an array of no items.
TEST(StateDocument, FreshModelWritesTheDefaultDocument) {
    DataModel model;
    EXPECT_EQ(
        Save(model),
        R"({"displayPlus":false,"displaySetup":false,"project":{"currentElement":{"elementBuffer":{"par":{"lengthSeconds":10.0,"recordPosition":{"sampleIndex":0},"timeSetup":{"beatsPerFraction":4.0,"bpm":120.0,"defaultBeatsPerMeasure":4,"defaultSMPTERate":"FPS24","defaultTicksPerBeat":960,"sampleRate":44100}},"rawDataStream":[128]},"paused":false,"selectEnabled":false},"displayData":{"setup":{"colorMode":false,"edo":12,"maxNoteCount":127,"minNoteCount":25,"minPitchOffset":0,"scrollVertical":0.0,"selectionFractionEnd":0.0,"selectionFractionStart":0.0,"selectionMode":false,"showAT":true,"showCC":true,"showChannel":[true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true],"showMPE":true,"showNotes":true,"showPB":true,"showPC":true,"showPolyAT":true,"showRT":true,"showSC":true,"showSX":true,"zoomVertical":0.0}},"gridSetup":{"baseGridDivision":0,"baseGridSubdivision":10,"hostSync":false,"hostTempo":false,"localTempo":120.0,"mode":"Seconds","snapGrid":false,"snapObjects":false,"subdivision":2,"tempo":120.0,"transportMode":"Local","triplet":false},"selectedElement":-1,"storedElements":[]},"setup":{"bufferSizeSeconds":10,"displaySetup":false,"resizeNotes":false,"standaloneOutput":{"audioInput":"","audioOutput":"","midiInput":"","midiOutput":"","requestedBufferSize":0,"requestedSampleRate":0}}})");
}

TEST(StateDocument, WorkedExampleLoadsAndSavesBackByteForByte) {
    // An empty result means the file was not found, so the assertion stops the test before a load
    // of empty text is mistaken for a refused document.
    const std::string example = readFile("worked_example_state.json");
    ASSERT_FALSE(example.empty());
    DataModel model;
    // The model's conversion rate is set to the document's own 48000 before loading; 96000 then
    // reads as a position 2 s into the 60-second capture.
    model.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 48000;
    ASSERT_TRUE(Load(model, example));
    EXPECT_EQ(Save(model), example);

    const sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
    EXPECT_EQ(buffer.par.getRecordPosition().sampleIndex, 96000);
    EXPECT_EQ(buffer.par.timeSetup.sampleRate, 48000u);
    EXPECT_EQ(buffer.par.lengthSeconds.seconds, 60.0f);
    EXPECT_EQ(model.project.gridSetup.mode.load(), sp::GridSetup::Mode::MusicTime);
    EXPECT_TRUE(model.project.gridSetup.hostTempo.value.load());
    EXPECT_TRUE(model.project.displayData.setup.colorMode.load());

    // The same capture in any host rate: the positions stay as saved.
    DataModel other;
    // A second model left at its default conversion rate loads the same text and writes it back
    // unchanged.
    ASSERT_TRUE(Load(other, example));
    EXPECT_EQ(Save(other), example);
}

TEST(StateDocument, RecordedModelRoundTripsInEveryField) {
    DataModel source;
    fillModel(source);
    const std::string saved = Save(source);
    // Our writer gives what the JSON library gives for the same value: key order, number forms.
    EXPECT_EQ(json::parse(saved).dump(), saved);

    DataModel loaded;
    // The loading model runs at the 1000 Hz the source recorded at, so positions need no
    // conversion and the save can match byte for byte.
    loaded.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
    ASSERT_TRUE(Load(loaded, saved));
    EXPECT_EQ(Save(loaded), saved);

    const sp::ElementBuffer& a = source.project.currentElement.elementBuffer;
    const sp::ElementBuffer& b = loaded.project.currentElement.elementBuffer;
    EXPECT_EQ(b.par.getRecordPosition().sampleIndex, a.par.getRecordPosition().sampleIndex);
    // Guards the premise that recording ran past the circle; a record position of 0 would leave
    // the wrap-around untested.
    EXPECT_NE(a.par.getRecordPosition().sampleIndex, 0);
    const sp::ElementBuffer::TimeOrderedCopy before = a.getTimeOrderedCopy();
    const sp::ElementBuffer::TimeOrderedCopy after = b.getTimeOrderedCopy();
    // The sounding note (pitch 40) is not saved; everything else comes back where it was.
    EXPECT_EQ(before.stream.activeNotes.size(), 1u);
    EXPECT_TRUE(after.stream.activeNotes.empty());
    EXPECT_EQ(describe(after), describe(before));
    // Eight filtered elements come back from what fillModel recorded.
    EXPECT_EQ(after.stream.filteredStream.size(), 8u);

    // The escaped quote and newline and the UTF-8 bytes come back exactly as they were set.
    EXPECT_EQ(loaded.setup.standaloneOutput.midiInput.value, "In \"one\"\n");
    EXPECT_EQ(loaded.setup.standaloneOutput.audioInput.value, "A-in \xc3\xa9");
    EXPECT_EQ(loaded.project.gridSetup.localTempo.load(), 0.1f);
    EXPECT_EQ(loaded.project.gridSetup.transportMode.load(), sp::GridSetup::TransportMode::Host);
    EXPECT_EQ(loaded.project.displayData.setup.zoomVertical, 0.25f);
    EXPECT_FALSE(loaded.project.displayData.setup.showChannel[2].load());
    EXPECT_EQ(b.par.timeSetup.defaultSMPTERate, sp::SMPTEFrameRateEnum::FPS30);
    EXPECT_TRUE(loaded.project.currentElement.paused.value.load());
}

// Each watched action fires once during a load, in the order the load reads them: the setup part
// first, then the current capture's display, pause and select switch, then the grid, and the two
// root flags last, although they come first in the written text.
TEST(StateDocument, LoadFiresTheActionsInReadingOrder) {
    DataModel source;
    fillModel(source);
    const std::string saved = Save(source);

    DataModel model;
    std::vector<std::string> fired;
    // The selectors are kept in this vector until the test ends; their subscriptions must outlive
    // the load for any firing to be seen.
    std::vector<std::unique_ptr<sp::BasicSelector>> observers;
    const auto watch = [&](const sp::Action& action, const std::string& name) {
        // The name is captured by value because the lambda runs long after watch returns; fired is
        // captured by reference so every selector appends to the same list.
        observers.push_back(std::make_unique<sp::BasicSelector>([&fired, name] { fired.push_back(name); }));
        // Subscribing without an update keeps the subscription itself from adding a name before
        // the load begins.
        observers.back()->subscribeWithoutUpdateTo(action);
    };
    sp::IOSetup& io = model.setup.standaloneOutput;
    watch(io.midiInput.action, "midiInput");
    watch(io.requestedBufferSize.action, "requestedBufferSize");
    watch(model.setup.bufferSizeSeconds.action, "bufferSizeSeconds");
    watch(model.setup.displaySetup.action, "setup.displaySetup");
    watch(model.project.currentElement.displayChanged, "displayChanged");
    watch(model.project.currentElement.paused.action, "paused");
    watch(model.project.currentElement.selectEnabled.action, "selectEnabled");
    watch(model.project.gridSetup.hostTempo.action, "hostTempo");
    watch(model.project.gridSetup.gridChanged, "gridChanged");
    watch(model.project.gridSetup.setupChanged, "setupChanged");
    watch(model.displaySetup.action, "displaySetup");
    watch(model.displayPlus.action, "displayPlus");
    ASSERT_TRUE(Load(model, saved));
    EXPECT_EQ(fired, (std::vector<std::string>{"midiInput", "requestedBufferSize", "bufferSizeSeconds",
                                               "setup.displaySetup", "displayChanged", "paused",
                                               "selectEnabled", "hostTempo", "gridChanged", "setupChanged",
                                               "displaySetup", "displayPlus"}));
}

// Each value here would be refused by a load, so the writer puts the fresh model's value in its
// place: NaN and 0 tempos become 120, infinite bpm 120, minus infinite zoom 0, a selection end of
// 1.5 becomes 0, subdivision 9 becomes 2, 0 seconds becomes 10, and selectedElement 3 with no
// stored elements becomes -1.
TEST(StateDocument, ValuesALoadWouldRefuseAreSavedAsTheirDefaults) {
    DataModel model;
    model.project.gridSetup.tempo.store(std::numeric_limits<float>::quiet_NaN());
    model.project.gridSetup.localTempo.store(0.0f);
    model.project.currentElement.elementBuffer.par.timeSetup.bpm = std::numeric_limits<float>::infinity();
    model.project.displayData.setup.zoomVertical = -std::numeric_limits<float>::infinity();
    model.project.displayData.setup.selectionFractionEnd.store(1.5f);
    model.project.gridSetup.subdivision.store(9);
    model.setup.bufferSizeSeconds.value = 0;
    model.project.selectedElement = 3;
    const std::string saved = Save(model);
    // The library writes NaN and infinity as null, so the absence of null shows none of them
    // reached the text.
    EXPECT_EQ(saved.find("null"), std::string::npos);
    const json document = json::parse(saved);
    EXPECT_EQ(document["project"]["gridSetup"]["tempo"], 120.0);
    EXPECT_EQ(document["project"]["gridSetup"]["localTempo"], 120.0);
    EXPECT_EQ(document["project"]["gridSetup"]["subdivision"], 2);
    EXPECT_EQ(document["project"]["currentElement"]["elementBuffer"]["par"]["timeSetup"]["bpm"], 120.0);
    EXPECT_EQ(document["project"]["displayData"]["setup"]["zoomVertical"], 0.0);
    EXPECT_EQ(document["project"]["displayData"]["setup"]["selectionFractionEnd"], 0.0);
    EXPECT_EQ(document["setup"]["bufferSizeSeconds"], 10);
    EXPECT_EQ(document["project"]["selectedElement"], -1);
    DataModel other;
    // The point of the defaults: a model holding refused values still saves a document that loads
    // whole.
    EXPECT_TRUE(Load(other, saved));
}

// A load appends the document's stored elements to the ones the model already holds instead of
// replacing them, so loading a one-element list twice leaves two.
TEST(StateDocument, StoredElementsAreAppendedOnEveryLoad) {
    DataModel source;
    fillModel(source);
    json document = json::parse(Save(source));
    // The current capture, paused by fillModel, is copied in as the only stored element and
    // selected as index 0.
    document["project"]["storedElements"] = json::array({document["project"]["currentElement"]});
    document["project"]["selectedElement"] = 0;
    const std::string text = document.dump();

    DataModel model;
    model.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
    ASSERT_TRUE(Load(model, text));
    ASSERT_TRUE(Load(model, text));
    ASSERT_EQ(model.project.storedElements.size(), 2u);
    EXPECT_EQ(model.project.selectedElement, 0);
    EXPECT_TRUE(model.project.storedElements[1].paused.value.load());
    json again = json::parse(Save(model));
    // The second stored element saves as the exact JSON of the capture it was loaded from.
    EXPECT_EQ(again["project"]["storedElements"][1], document["project"]["currentElement"]);

    // Up to the 128 the selected index can reach, however the list grows: each holds a capture
    // whose storage costs far more than its text.
    document["project"]["storedElements"] = json::array();
    // One hundred stored copies: the first load brings the list from 2 to 102, the second would
    // reach 202 but stops at 128.
    for (int i = 0; i < 100; ++i)
        document["project"]["storedElements"].push_back(document["project"]["currentElement"]);
    ASSERT_TRUE(Load(model, document.dump()));
    EXPECT_EQ(model.project.storedElements.size(), 102u);
    ASSERT_TRUE(Load(model, document.dump()));
    EXPECT_EQ(model.project.storedElements.size(), 128u);
    EXPECT_EQ(json::parse(Save(model))["project"]["storedElements"].size(), 128u);
}

// Only the current capture is recorded into, so only it gets storage made ahead for its
// length; a stored capture holds what it stores. 16 stored captures of 600 seconds once took
// some 100 MB of storage for a text of a few kilobytes.
TEST(StateDocument, OnlyTheCurrentCaptureGetsStorageMadeAhead) {
    DataModel source;
    {
        sp::ElementBuffer& buffer = source.project.currentElement.elementBuffer;
        // The length is changed while the buffer's hold is kept, and the hold is released at the
        // end of the block before the model is saved.
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = sp::TimeValueSeconds{600.0f};
    }
    // The saved current capture, with its 600-second length, is copied 16 times into the stored
    // list.
    json document = json::parse(Save(source));
    document["project"]["storedElements"] = json::array();
    for (int i = 0; i < 16; ++i)
        document["project"]["storedElements"].push_back(document["project"]["currentElement"]);
    const std::string text = document.dump();

    DataModel model;
    ASSERT_TRUE(Load(model, text));
    ASSERT_EQ(model.project.storedElements.size(), 16u);
    for (const auto& stored : model.project.storedElements)
        EXPECT_EQ(stored.elementBuffer.spareStorageBytes(), 0u);
    // At the bound of 200 channel elements a second, 40 bytes and more each.
    EXPECT_GE(model.project.currentElement.elementBuffer.spareStorageBytes(), 600u * 200u * 40u);
}

// ---- Damaged and hostile documents. Each case edits the document of a filled model and loads
// it into a fresh one; the load stops at the first fault, keeping the parts read before it.

enum Reached { Nothing, Names, SetupPart, Display, Capture, Grid, Everything };

/// How far a load into a fresh model got, judged by one marker value of each part.
Reached reached(const DataModel& model) {
    // fillModel's MIDI input name is not empty and a fresh model's is, so an empty name means
    // nothing was read; the later checks likewise test one value each part sets, in the order a
    // load reads the parts.
    if (model.setup.standaloneOutput.midiInput.value.empty())
        return Nothing;
    // Both setup flags are true after fillModel and false in a fresh model, so the setup part
    // counts as read only when both were set.
    if (!model.setup.resizeNotes.value || !model.setup.displaySetup.value)
        return Names;
    if (model.project.displayData.setup.showCC.load())
        return SetupPart;
    // A fresh model's capture holds no filtered elements, so an empty stream means the capture was
    // not read even though the display setup was.
    if (model.project.currentElement.elementBuffer.getTimeOrderedCopy().stream.filteredStream.empty())
        return Display;
    // fillModel stores a grid tempo of 90; any other value means the grid was not read.
    if (model.project.gridSetup.tempo.load() != 90.0f)
        return Capture;
    // displayPlus is read last; once it is set the whole document was read.
    if (!model.displayPlus.value)
        return Grid;
    return Everything;
}

// Returns a reference into the document, so case edits change it in place; the library's non-const
// operator[] creates any missing key along the path.
json& capture(json& document) {
    return document["project"]["currentElement"]["elementBuffer"];
}

std::vector<std::uint8_t> cborOf(const std::vector<sp::MIDI::RawDataElement>& elements) {
    return tessolvik::CaptureCBOR::Encode(elements);
}

// Writes bytes as a JSON array of numbers, the form the writer uses for the captured stream, so
// edited CBOR can be put back into the document.
json bytesOf(const std::vector<std::uint8_t>& bytes) {
    json array = json::array();
    for (const std::uint8_t b : bytes)
        array.push_back(b);
    return array;
}

struct DamagedCase {
    const char* name;
    // Takes the parsed clean document and returns the text to load, which may be an edited dump or
    // fixed text.
    std::function<std::string(json&)> edit;
    Reached expected;
};

TEST(StateDocument, DamagedDocumentsStopAtTheirFirstFault) {
    DataModel source;
    fillModel(source);
    const std::string saved = Save(source);
    // Wraps an in-place change into an edit that applies it and dumps the result.
    const auto set = [](std::function<void(json&)> change) {
        return [change](json& d) {
            change(d);
            return d.dump();
        };
    };
    // Wraps fixed text into an edit that ignores the document.
    const auto text = [&](std::string t) { return [t](json&) { return t; }; };
    // Text that opens 100000 arrays and closes none; a reader that recursed once per level would
    // go that deep before finding the text ends.
    std::string deepJSON(100000, '[');
    // 200000 CBOR heads for an array of one item, closed by an empty array, make a well-formed
    // nesting 200000 levels deep.
    std::vector<std::uint8_t> deepCBOR(200000, 0x81);
    deepCBOR.push_back(0x80);
    // A CBOR array head with an eight-byte count of all ones announces 2^64 - 1 items while only
    // one empty map follows.
    const std::vector<std::uint8_t> hugeCount{0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA0};
    // An array head with the four-byte count 0x00100000 announces 1048576 items, and exactly that
    // many CBOR nulls follow, so the bytes are complete but no item is an element.
    std::vector<std::uint8_t> flatNulls{0x9A, 0x00, 0x10, 0x00, 0x00};
    flatNulls.insert(flatNulls.end(), 1 << 20, 0xF6);

    const DamagedCase cases[] = {
        {"empty text", text(""), Nothing},
        {"empty object", text("{}"), Nothing},
        {"truncated", text(saved.substr(0, saved.size() / 2)), Nothing},
        {"text after the value", text(saved + "x"), Nothing},
        {"very deep JSON", text(deepJSON), Nothing},
        {"first name of the wrong type",
         set([](json& d) { d["setup"]["standaloneOutput"]["midiInput"] = 5; }), Nothing},
        {"second name of the wrong type",
         set([](json& d) { d["setup"]["standaloneOutput"]["midiOutput"] = 5; }), Names},
        {"negative sample rate request",
         set([](json& d) { d["setup"]["standaloneOutput"]["requestedSampleRate"] = -1; }), Names},
        {"fractional buffer request",
         set([](json& d) { d["setup"]["standaloneOutput"]["requestedBufferSize"] = 2.5; }), Names},
        {"buffer length as text", set([](json& d) { d["setup"]["bufferSizeSeconds"] = "60"; }), Names},
        {"selected element without elements", set([](json& d) { d["project"]["selectedElement"] = 0; }),
         SetupPart},
        {"selected element 255", set([](json& d) { d["project"]["selectedElement"] = 255; }), SetupPart},
        {"stored element that is a number", set([](json& d) { d["project"]["storedElements"] = 7; }),
         SetupPart},
        {"15 channel flags",
         set([](json& d) { d["project"]["displayData"]["setup"]["showChannel"].erase(15); }), Display},
        {"zoom above 1", set([](json& d) { d["project"]["displayData"]["setup"]["zoomVertical"] = 2.0; }),
         Display},
        {"no pitch rows", set([](json& d) { d["project"]["displayData"]["setup"]["minNoteCount"] = 0; }),
         Display},
        {"record position negative",
         set([](json& d) { capture(d)["par"]["recordPosition"]["sampleIndex"] = -1; }), Display},
        {"record position past the circle",
         set([](json& d) { capture(d)["par"]["recordPosition"]["sampleIndex"] = 10001; }), Display},
        {"sample rate 0", set([](json& d) { capture(d)["par"]["timeSetup"]["sampleRate"] = 0; }), Display},
        {"tempo 0", set([](json& d) { capture(d)["par"]["timeSetup"]["bpm"] = 0; }), Display},
        {"tempo beyond float", set([](json& d) { capture(d)["par"]["timeSetup"]["bpm"] = 1e300; }), Display},
        {"ticks per beat 0", set([](json& d) { capture(d)["par"]["timeSetup"]["defaultTicksPerBeat"] = 0; }),
         Display},
        {"raw stream not an array", set([](json& d) { capture(d)["rawDataStream"] = "x"; }), Display},
        {"raw byte 256", set([](json& d) { capture(d)["rawDataStream"][0] = 256; }), Display},
        {"empty CBOR", set([](json& d) { capture(d)["rawDataStream"] = json::array(); }), Display},
        {"CBOR with bytes after it", set([](json& d) { capture(d)["rawDataStream"].push_back(0); }), Display},
        {"CBOR with a tag", set([](json& d) {
             // A CBOR tag head before an empty array: the decoder takes no tags.
             capture(d)["rawDataStream"] = bytesOf({0xC1, 0x80});
         }),
         Display},
        {"CBOR truncated", set([](json& d) { capture(d)["rawDataStream"].erase(5); }), Display},
        {"very deep CBOR", set([&](json& d) { capture(d)["rawDataStream"] = bytesOf(deepCBOR); }), Display},
        {"CBOR array of 2^64 items", set([&](json& d) { capture(d)["rawDataStream"] = bytesOf(hugeCount); }),
         Display},
        {"flat CBOR array of a million nulls",
         set([&](json& d) { capture(d)["rawDataStream"] = bytesOf(flatNulls); }), Display},
        {"time outside the capture", set([](json& d) {
             // Time 10000 is the first sample past the 10000-sample circle.
             capture(d)["rawDataStream"] = bytesOf(cborOf({raw(10000, {0xB0, 1, 2})}));
         }),
         Display},
        {"negative time", set([](json& d) {
             capture(d)["rawDataStream"] = bytesOf(cborOf({raw(-5, {0xB0, 1, 2})}));
         }),
         Display},
        {"times out of order", set([](json& d) {
             // Elements must come in time order; 50 followed by 10 is refused.
             capture(d)["rawDataStream"] = bytesOf(cborOf({raw(50, {0xB0, 1, 2}), raw(10, {0xB0, 1, 3})}));
         }),
         Display},
        {"port -1", set([](json& d) {
             std::vector<std::uint8_t> bytes = cborOf({raw(5, {0xB0, 1, 2})});
             bytes[7] = 0x20; // the port, 0, becomes -1
             capture(d)["rawDataStream"] = bytesOf(bytes);
         }),
         Display},
        {"paused of the wrong type", set([](json& d) { d["project"]["currentElement"]["paused"] = 1; }),
         Capture},
        {"grid tempo 0", set([](json& d) { d["project"]["gridSetup"]["tempo"] = 0.0; }), Capture},
        {"subdivision 8", set([](json& d) { d["project"]["gridSetup"]["subdivision"] = 8; }), Grid},
        {"root flag missing", set([](json& d) { d.erase("displayPlus"); }), Grid},
        {"capture length 0", set([](json& d) { capture(d)["par"]["lengthSeconds"] = 0.0; }), Everything},
        {"capture length negative", set([](json& d) { capture(d)["par"]["lengthSeconds"] = -10.0; }),
         Everything},
        {"capture length not finite", text([&] {
             // Edited as text because the library cannot hold infinity in a number it would dump;
             // the 20 characters replaced are the key, its quotes, the colon and 10.0, and find
             // takes the first, the current capture's, as no stored element precedes it.
             std::string t = saved;
             t.replace(t.find("\"lengthSeconds\":10.0"), 20, "\"lengthSeconds\":1e999");
             return t;
         }()),
         Everything},
        {"buffer length 0", set([](json& d) { d["setup"]["bufferSizeSeconds"] = 0; }), Everything},
        {"buffer length negative", set([](json& d) { d["setup"]["bufferSizeSeconds"] = -60; }), Everything},
        {"a key twice", text("{\"displayPlus\":false," + saved.substr(1)), Everything},
        {"unknown mode name", set([](json& d) { d["project"]["gridSetup"]["mode"] = "Bogus"; }), Everything},
        {"frame rate as a number",
         set([](json& d) { capture(d)["par"]["timeSetup"]["defaultSMPTERate"] = 3; }), Everything},
        {"whole number as float", set([](json& d) { d["setup"]["bufferSizeSeconds"] = 10.0; }), Everything},
    };
    // Each case edits its own fresh parse of the clean document and loads into a fresh model at
    // 1000 Hz, the source's rate; Load reports success only for the cases expected to read
    // everything.
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        json document = json::parse(saved);
        const std::string damaged = c.edit(document);
        DataModel model;
        model.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
        EXPECT_EQ(Load(model, damaged), c.expected == Everything);
        EXPECT_EQ(reached(model), c.expected);
        // Whatever was read, the model saves a document that loads whole.
        DataModel again;
        again.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
        // Whatever a partial load left, the model's save must load whole into another model, so no
        // stop point leaves a half-set value the writer would pass on.
        EXPECT_TRUE(Load(again, Save(model)));
    }
}

// A load that stops inside the display setup or the grid setup still fires that setup's change
// action once, so observers see the part that was read.
TEST(StateDocument, PartialSetupsStillTellTheirObservers) {
    DataModel source;
    fillModel(source);
    json document = json::parse(Save(source));
    // Removing the last channel flag leaves 15, which stops the load at the channel array.
    document["project"]["displayData"]["setup"]["showChannel"].erase(15);

    DataModel model;
    int displayChanges = 0;
    sp::BasicSelector observer([&] { ++displayChanges; });
    observer.subscribeWithoutUpdateTo(model.project.currentElement.displayChanged);
    EXPECT_FALSE(Load(model, document.dump()));
    EXPECT_EQ(displayChanges, 1);
    // Up to the channels the setup is read; the channels are one value and stay whole.
    EXPECT_FALSE(model.project.displayData.setup.showCC.load());
    EXPECT_FALSE(model.project.displayData.setup.showSX.load());
    // fillModel hid channel index 2, but the truncated array is not applied at all, so the flag
    // keeps its default; minNoteCount, read after the channels, keeps its default 25 rather than
    // fillModel's 30.
    EXPECT_TRUE(model.project.displayData.setup.showChannel[2].load());
    EXPECT_EQ(model.project.displayData.setup.minNoteCount.load(), 25u);

    document = json::parse(Save(source));
    // Subdivision 8 is refused; localTempo, read before it, holds fillModel's 0.1 while
    // subdivision stays at the default 2.
    document["project"]["gridSetup"]["subdivision"] = 8;
    DataModel grid;
    int gridChanges = 0;
    sp::BasicSelector gridObserver([&] { ++gridChanges; });
    gridObserver.subscribeWithoutUpdateTo(grid.project.gridSetup.setupChanged);
    EXPECT_FALSE(Load(grid, document.dump()));
    EXPECT_EQ(gridChanges, 1);
    EXPECT_EQ(grid.project.gridSetup.localTempo.load(), 0.1f);
    EXPECT_EQ(grid.project.gridSetup.subdivision.load(), 2);
}

// colorMode may be absent: the load still succeeds and the model keeps whatever colour mode it
// had, here true against the document's false.
TEST(StateDocument, OptionalColourModeKeepsTheCurrentOne) {
    DataModel source;
    json document = json::parse(Save(source));
    document["project"]["displayData"]["setup"].erase("colorMode");
    DataModel model;
    model.project.displayData.setup.colorMode.store(true);
    EXPECT_TRUE(Load(model, document.dump()));
    EXPECT_TRUE(model.project.displayData.setup.colorMode.load());
}

// ---- What a host is shown before the load runs: the switches the load will leave.

using Switches = std::array<bool, tessolvik::HostParameterCount>;

// Reads every host parameter's bound switch into its slot, giving the switch values a host would
// see.
Switches switchesOf(DataModel& model) {
    Switches switches{};
    for (const auto& parameter : tessolvik::HostParameters)
        switches[parameter.index] = tessolvik::BoundValue(model, parameter).value.load();
    return switches;
}

// Finds a host parameter's slot by its name; an unknown name throws, so a misspelt name fails the
// test rather than checking slot 0.
std::size_t parameterIndex(const std::string& name) {
    for (const auto& parameter : tessolvik::HostParameters)
        if (name == parameter.name)
            return parameter.index;
    throw std::out_of_range(name);
}

/// How far the load gets, in reading order: nothing of what the document sets for the switches,
/// the kinds before pitch bend, every show flag but the channels, the whole display setup, the
/// capture's pause too, the whole document.
enum class Left { nothing, kindsBeforePitchBend, flagsButChannels, display, pause, whole };

// A document edit, how far a load of the edited document gets, and an optional change made to the
// controller's model first.
struct SwitchCase {
    const char* name;
    std::function<void(json&)> edit;
    Left left;
    /// What the processor did to its model before the state came.
    std::function<void(testsupport::ControllerDriver&)> before;
};

TEST(StateDocument, HostSwitchesAfterLoadAreWhatTheLoadLeaves) {
    // The document pauses and hides notes, pitch bend, SysEx and channel 10; a new controller
    // records with all of them shown. Its capture is 10 s at 44100 Hz, 441000 samples; the
    // controller runs at 48000 Hz, where the circle is 480000.
    DataModel source;
    // The document pauses the capture and hides notes, pitch bend, SysEx and channel index 9,
    // which the host calls Channel 10, so each of these switches shows how far a load got.
    source.project.currentElement.paused.value = true;
    sp::PianoRollData::Setup& shown = source.project.displayData.setup;
    for (std::atomic<bool>* hidden : {&shown.showNotes, &shown.showPB, &shown.showSX, &shown.showChannel[9]})
        hidden->store(false);
    const json saved = json::parse(Save(source));
    // Returns a reference to the document's display setup so that edits change it in place.
    const auto display = [](json& d) -> json& { return d["project"]["displayData"]["setup"]; };
    const auto storeOne = [](json& d) {
        d["project"]["storedElements"] = json::array({d["project"]["currentElement"]});
    };
    // Makes a step that puts count empty stored elements into the controller's model before the
    // document comes, as a processor that already holds captures would.
    const auto holdStored = [](std::size_t count) {
        return [count](testsupport::ControllerDriver& driver) {
            for (std::size_t i = 0; i < count; ++i)
                driver.controller.dataModel.project.storedElements.emplace_back();
        };
    };

    const SwitchCase cases[] = {
        {"whole", [](json&) {}, Left::whole, nullptr},
        {"without colour mode", [&](json& d) { display(d).erase("colorMode"); }, Left::whole, nullptr},
        {"not an object", [](json& d) { d = json::array({d}); }, Left::nothing, nullptr},
        {"without the project", [](json& d) { d.erase("project"); }, Left::nothing, nullptr},
        {"a stored element without its pause",
         [&](json& d) {
             storeOne(d);
             d["project"]["storedElements"][0].erase("paused");
         },
         Left::nothing, nullptr},
        {"selecting the second of one stored element",
         [&](json& d) {
             storeOne(d);
             d["project"]["selectedElement"] = 1;
         },
         Left::nothing, nullptr},
        {"selecting the second, one stored already",
         [&](json& d) {
             storeOne(d);
             d["project"]["selectedElement"] = 1;
         },
         Left::whole, holdStored(1)},
        {"a damaged stored element past the full list",
         [&](json& d) {
             storeOne(d);
             d["project"]["storedElements"][0]["elementBuffer"]["rawDataStream"] = "x";
         },
         Left::whole, holdStored(128)},
        {"edo of the wrong type", [&](json& d) { display(d)["edo"] = "12"; }, Left::nothing, nullptr},
        {"without pitch bend's flag", [&](json& d) { display(d).erase("showPB"); },
         Left::kindsBeforePitchBend, nullptr},
        {"pitch bend's flag a number", [&](json& d) { display(d)["showPB"] = 0; }, Left::kindsBeforePitchBend,
         nullptr},
        {"15 channel flags", [&](json& d) { display(d)["showChannel"].erase(15); }, Left::flagsButChannels,
         nullptr},
        {"without the selection mode", [&](json& d) { display(d).erase("selectionMode"); }, Left::display,
         nullptr},
        {"capture bytes that are no array", [](json& d) { capture(d)["rawDataStream"] = "x"; }, Left::display,
         nullptr},
        {"a captured time past the circle at either rate",
         [](json& d) {
             capture(d)["rawDataStream"] = bytesOf(cborOf({raw(480000, {0xB0, 1, 2})}));
         },
         Left::display, nullptr},
        {"a record position in the circle at the host's rate alone",
         [](json& d) { capture(d)["par"]["recordPosition"]["sampleIndex"] = 460000; }, Left::whole, nullptr},
        {"the same, the host at the document's rate",
         [](json& d) { capture(d)["par"]["recordPosition"]["sampleIndex"] = 460000; }, Left::display,
         [](testsupport::ControllerDriver& driver) { driver.controller.prepare(44100, 512); }},
        {"without the capture's pause", [](json& d) { d["project"]["currentElement"].erase("paused"); },
         Left::display, nullptr},
        {"grid tempo 0", [](json& d) { d["project"]["gridSetup"]["tempo"] = 0.0; }, Left::pause, nullptr},
        {"without the plus row's switch", [](json& d) { d.erase("displayPlus"); }, Left::pause, nullptr},
    };
    const std::size_t pause = parameterIndex("Pause");
    const std::size_t notes = parameterIndex("Notes");
    const std::size_t pitchBend = parameterIndex("Pitch Bend");
    const std::size_t sysEx = parameterIndex("SysEx Messages");
    const std::size_t channel10 = parameterIndex("Channel 10");
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ControllerDriver driver;
        DataModel& model = driver.controller.dataModel;
        // As the processor starts: every switch at its show flag.
        tessolvik::SwitchesTakeShowFlags(model);
        if (c.before)
            c.before(driver);
        json document = saved;
        c.edit(document);

        // The forecast is made from the model before the load and the edited document, then
        // compared with the switches taken from the flags the load really left.
        const Switches forecast = tessolvik::StateDocument::HostSwitchesAfterLoad(model, document);
        EXPECT_EQ(Load(model, document), c.left == Left::whole);
        tessolvik::SwitchesTakeShowFlags(model);
        EXPECT_EQ(forecast, switchesOf(model));
        // Left is ordered by reading order, so each switch changes exactly when the load reaches
        // at least the part that holds it; Notes, for example, goes off from kindsBeforePitchBend
        // on.
        EXPECT_EQ(forecast[pause], c.left >= Left::pause);
        EXPECT_EQ(!forecast[notes], c.left >= Left::kindsBeforePitchBend);
        EXPECT_EQ(!forecast[pitchBend], c.left >= Left::flagsButChannels);
        EXPECT_EQ(!forecast[sysEx], c.left >= Left::flagsButChannels);
        EXPECT_EQ(!forecast[channel10], c.left >= Left::display);
    }
}

/// A binary value's bytes; throws for any other value.
std::vector<std::uint8_t> bytesOf(const json& value) {
    // Overloads the vector version above: that one builds a number array from bytes, this one
    // takes the bytes out of a value the reader stored as binary.
    const json::binary_t& bytes = value.get_binary();
    return {bytes.begin(), bytes.end()};
}

/// Our reading of a text that the library reads; a byte array compared as the numbers it holds.
json expectReadAsTheLibraryReads(const std::string& text) {
    const json ours = tessolvik::StateText::Parse(text);
    const json theirs = json::parse(text);
    // Only a top-level rawDataStream read as binary is converted back to numbers; every other
    // reading must equal the library's value as it is.
    if (ours.contains("rawDataStream") && ours["rawDataStream"].is_binary()) {
        json array = json::array();
        for (const std::uint8_t b : ours["rawDataStream"].get_binary())
            array.push_back(b);
        EXPECT_EQ(array, theirs["rawDataStream"]);
    } else {
        EXPECT_EQ(ours, theirs);
    }
    return ours;
}

TEST(StateText, ParsesWhatTheLibraryParses) {
    // Large and negative integers, negative zero, escapes including a surrogate pair, white space,
    // and byte arrays with spaces, values past 255, negatives, floats and nested arrays; a byte
    // array that is not all bytes must read as the plain numbers the library gives.
    const std::string texts[] = {
        R"({"a":[1,-2,3.5,1e3,-0.0,18446744073709551615,-9223372036854775808,true,false,null]})",
        R"({"s":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t","e":{},"l":[]})",
        " [ 1 , 2 ] ",
        R"({"rawDataStream":[0,1,255]})",
        R"({"rawDataStream":[ 0 , 1,2 ,3 ]})",
        R"({"rawDataStream":[]})",
        R"({"rawDataStream":[0,1,256]})",
        R"({"rawDataStream":[0,-1]})",
        R"({"rawDataStream":[1.0]})",
        R"({"rawDataStream":[9,10,99,100,199,200,249,250,255]})",
        R"({"rawDataStream":[2550]})",
        R"({"rawDataStream":[1e2]})",
        "{\"rawDataStream\":[\t1\r\n,\n2 ]}",
        R"({"rawDataStream":[[1],2]})",
        R"({"rawDataStream":[1,[2]]})",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const json ours = expectReadAsTheLibraryReads(t);
        // Only the text with spaces around 0 holds that pattern, and it must still read as binary:
        // spaces inside a byte array do not stop the byte reading.
        if (t.find(" 0 ") != std::string::npos) {
            EXPECT_TRUE(ours["rawDataStream"].is_binary());
        }
    }
    // Refused texts: empty input, leading zeros, trailing commas, a missing colon, a bad escape, a
    // raw control character, invalid UTF-8 bytes, a lone surrogate, cut literals and numbers, a
    // closing bracket too many and a non-string key, plus byte arrays that are cut, missing commas
    // or with leading zeros.
    const std::string refused[] = {"",
                                   "01",
                                   "[1,]",
                                   "{\"a\" 1}",
                                   "\"\\x\"",
                                   "\"\x01\"",
                                   "\"\xff\"",
                                   "\"\\ud800\"",
                                   "tru",
                                   "1.",
                                   "-",
                                   "[1]]",
                                   "\"\xc0\xaf\"",
                                   "{1:2}",
                                   R"({"rawDataStream":[007]})",
                                   R"({"rawDataStream":[1,]})",
                                   R"({"rawDataStream":[1,2)",
                                   R"({"rawDataStream":[1 2]})",
                                   R"({"rawDataStream":[00]})"};
    for (const std::string& t : refused) {
        SCOPED_TRACE(t);
        EXPECT_THROW(tessolvik::StateText::Parse(t), tessolvik::StateText::Error);
    }
}

// The keys every written element repeats are read a run at a time; wherever a run's text is
// cut, bent or followed by something else, the reading must be the item-by-item one.
TEST(StateText, ByteArraysReadRunsOfElementKeysAsItemByItem) {
    // Three elements at the edges of the written form: a port of 7, a negative time, and no data
    // bytes with the largest port.
    const std::vector<std::uint8_t> written = tessolvik::CaptureCBOR::Encode(
        {raw(48000, {0x90, 60, 100}, 7), raw(-3, {0xF0, 1, 2, 0xF7}), raw(100, {}, 0xFFFFFFFFu)});
    std::string elements;
    tessolvik::StateText::AppendByteArray(elements, written);
    // opening and timeKeys are runs of byte numbers as the writer puts them in every element,
    // taken from the written form itself; each accepted text cuts, changes, spaces or extends such
    // a run or follows it with something else.
    const std::string opening = "163,100,112,111,114,116";
    const std::string timeKeys = "100,116,105,109,101,161,107,115,97,109,112,108,101,73,110,100,101,120";
    const std::string accepted[] = {
        elements,
        "[" + opening + "]",
        "[" + opening + ",0]",
        "[" + opening + ",1000]",
        "[" + opening + ", 5 ]",
        "[" + opening + ",\n5]",
        "[" + opening + "," + opening + "," + timeKeys + "," + opening + "]",
        "[" + opening + " ,0]",
        "[163,100,112,111,114,117,0]",
        "[163, 100,112,111,114,116,0]",
        "[" + timeKeys + "0,1]",
        "[" + timeKeys + ",1.5]",
        "[" + timeKeys + ",[1]]",
        "[1" + opening + ",0]",
        "[7," + opening + "," + timeKeys + "]",
    };
    for (const std::string& bytes : accepted) {
        const std::string t = R"({"rawDataStream":)" + bytes + "}";
        SCOPED_TRACE(t);
        expectReadAsTheLibraryReads(t);
    }
    // The written elements, turned into text and read back, give the same bytes, showing the run
    // reading lands on every byte.
    const json read = tessolvik::StateText::Parse(R"({"rawDataStream":)" + elements + "}");
    EXPECT_EQ(bytesOf(read["rawDataStream"]), written);
    // Long enough for the store to grow many times, with runs and items across every step.
    std::vector<sp::MIDI::RawDataElement> many;
    // 3000 elements with times from -40000 in steps of 977, 0 to 26 data bytes, and ports of 0 or
    // multiples of 65537, so the written text holds runs and plain items at every growth step of
    // the reader's store.
    for (int i = 0; i < 3000; ++i)
        many.push_back(raw(i * 977 - 40000,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(i % 27), i % 256),
                           static_cast<std::uint32_t>(i % 3 == 0 ? 0 : i * 65537)));
    const std::vector<std::uint8_t> longWritten = tessolvik::CaptureCBOR::Encode(many);
    std::string longText;
    tessolvik::StateText::AppendByteArray(longText, longWritten);
    const json longRead = tessolvik::StateText::Parse(R"({"rawDataStream":)" + longText + "}");
    EXPECT_EQ(bytesOf(longRead["rawDataStream"]), longWritten);
    // Putting 256 just before the final bracket forces the reader, at the very end of a long
    // array, to give up the bytes and return the numbers the library gives.
    longText.insert(longText.size() - 1, ",256");
    expectReadAsTheLibraryReads(R"({"rawDataStream":)" + longText + "}");
    // A trailing comma, a cut array, a missing closing bracket, a double comma, a leading zero and
    // a lone minus after a run are refused as they would be anywhere else.
    const std::string refused[] = {
        "[" + opening + ",]",    "[" + opening + ",",    "[" + opening,
        "[" + timeKeys + ",,1]", "[" + opening + ",00]", "[" + opening + ",-]",
    };
    for (const std::string& bytes : refused) {
        const std::string t = R"({"rawDataStream":)" + bytes + "}";
        SCOPED_TRACE(t);
        EXPECT_THROW(tessolvik::StateText::Parse(t), tessolvik::StateText::Error);
    }
}

TEST(CaptureCBOR, EncodesAsTheLibraryDoes) {
    // Times from the lowest int32 to 48000, ports from 0 to the largest uint32, and 0, 1, 3 and
    // 300 data bytes; 5000000000 % 2000000000 is 1000000000, worked out in 64 bits, which fits an
    // int32.
    const std::vector<sp::MIDI::RawDataElement> elements{
        raw(48000, {0xB0, 7, 100}), raw(-70000, {0xF0}, 300), raw(0, {}, 70000),
        raw(5000000000 % 2000000000, {1}),
        // A count of data bytes in a head of its own.
        raw(std::numeric_limits<std::int32_t>::min(), std::vector<std::uint8_t>(300, 0x7F), 0xFFFFFFFFu)};
    // The same elements as library objects with the same three keys, so to_cbor gives the
    // reference bytes, with keys in the library's sorted order.
    json array = json::array();
    for (const sp::MIDI::RawDataElement& e : elements)
        array.push_back({{"port", e.port},
                         {"rawData", std::vector<int>(e.rawData.begin(), e.rawData.end())},
                         {"time", {{"sampleIndex", e.time.sampleIndex}}}});
    const std::vector<std::uint8_t> ours = tessolvik::CaptureCBOR::Encode(elements);
    EXPECT_EQ(ours, json::to_cbor(array));
    // Handed over one at a time with no room made first, and enough of them for the array's
    // count to take a byte of its own.
    tessolvik::CaptureCBOR::Encoder grown;
    json many = json::array();
    for (int round = 0; round < 6; ++round) {
        for (const sp::MIDI::RawDataElement& e : elements) {
            grown.take(e.rawData, e.time, e.port);
            // The reference array gets the matching library object, since many.size() modulo 5
            // walks the elements in the order they were taken.
            many.push_back(array[many.size() % elements.size()]);
        }
    }
    EXPECT_EQ(grown.finish(), json::to_cbor(many));
    // Decoding the written bytes gives back each element's time, port and data bytes.
    const std::vector<sp::MIDI::RawDataElement> back =
        tessolvik::CaptureCBOR::Decode(ours.data(), ours.size());
    ASSERT_EQ(back.size(), elements.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].time.sampleIndex, elements[i].time.sampleIndex);
        EXPECT_EQ(back[i].port, elements[i].port);
        EXPECT_EQ(std::vector<std::uint8_t>(back[i].rawData.begin(), back[i].rawData.end()),
                  std::vector<std::uint8_t>(elements[i].rawData.begin(), elements[i].rawData.end()));
    }
    // Other spellings of the same: indefinite lengths, floats, extra keys, members in any order.
    const json loose =
        json::array({{{"time", {{"sampleIndex", 5.0}, {"x", 1}}}, {"port", true}, {"rawData", 144}}});
    std::vector<std::uint8_t> bytes = json::to_cbor(loose);
    const auto decoded = tessolvik::CaptureCBOR::Decode(bytes.data(), bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].time.sampleIndex, 5);
    EXPECT_EQ(decoded[0].port, 1u);
    ASSERT_EQ(decoded[0].rawData.size(), 1u);
    // The same kind of element in CBOR's indefinite lengths: an array and map opened without
    // counts and closed by break bytes, and rawData as an indefinite array of one byte.
    const std::vector<std::uint8_t> indefinite{0x9F, 0xBF, 0x64, 'p', 'o',  'r',  't',  0x00, 0x67, 'r',
                                               'a',  'w',  'D',  'a', 't',  'a',  0x9F, 0x01, 0xFF, 0x64,
                                               't',  'i',  'm',  'e', 0xA1, 0x6B, 's',  'a',  'm',  'p',
                                               'l',  'e',  'I',  'n', 'd',  'e',  'x',  0x02, 0xFF, 0xFF};
    EXPECT_EQ(tessolvik::CaptureCBOR::Decode(indefinite.data(), indefinite.size()).size(), 1u);
}

struct ElementBytesCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    /// Empty when the bytes must be refused.
    std::optional<sp::MIDI::RawDataElement> element;
};

// The library's CBOR for a one-element array, used to build elements the encoder would never
// write, such as times and ports past 32 bits.
std::vector<std::uint8_t> cborOfElement(const json& element) {
    return json::to_cbor(json::array({element}));
}

json elementJson(std::uint64_t port, std::vector<int> data, std::int64_t time) {
    return {{"port", port}, {"rawData", data}, {"time", {{"sampleIndex", time}}}};
}

// The reader takes the elements as its writer gives them on a road of its own; at the edges of
// that form (the widest numbers, the longest data, every cut) it must agree with the general one.
TEST(CaptureCBOR, ElementsAtTheEdgesOfTheWrittenForm) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // The shortest form of the note number 5 is one head byte; writing it as a one-byte-follows
    // head then the 5 is longer but means the same number.
    std::vector<std::uint8_t> longByte = cborOf({raw(9, {0x90, 5, 100})});
    // The note number 5 in a head of one following byte instead of none: not the shortest.
    const auto at = std::find(longByte.begin(), longByte.end(), std::uint8_t{5});
    *at = 0x18;
    longByte.insert(at + 1, std::uint8_t{5});
    // The velocity 100 in a head of two following bytes.
    std::vector<std::uint8_t> wideByte = cborOf({raw(9, {0x90, 5, 100})});
    // Velocity 100 is above 23, so it is written as a one-byte-follows head; that head becomes the
    // two-bytes-follow head and a 0 is put before 100.
    const auto velocity = std::find(wideByte.begin(), wideByte.end(), std::uint8_t{0x18}) + 1;
    *(velocity - 1) = 0x19;
    wideByte.insert(velocity, std::uint8_t{0});
    // Twenty-four data bytes is the first count that does not fit in the array head alone.
    const std::vector<int> twentyFour(24, 7);
    const ElementBytesCase cases[] = {
        {"written", cborOf({raw(48000, {0x90, 60, 100}, 7)}), raw(48000, {0x90, 60, 100}, 7)},
        {"a time in one following byte", cborOf({raw(200, {0xC0, 1}, 3)}), raw(200, {0xC0, 1}, 3)},
        {"a negative time in two", cborOf({raw(-300, {0xC0, 1})}), raw(-300, {0xC0, 1})},
        {"earliest time", cborOf({raw(lowest, {0xB0, 1, 2})}), raw(lowest, {0xB0, 1, 2})},
        {"latest time", cborOf({raw(highest, {0xB0, 1, 2})}), raw(highest, {0xB0, 1, 2})},
        {"widest port", cborOf({raw(0, {0xF8}, 0xFFFFFFFFu)}), raw(0, {0xF8}, 0xFFFFFFFFu)},
        {"no data", cborOf({raw(3, {})}), raw(3, {})},
        {"23 data bytes", cborOf({raw(1, std::vector<std::uint8_t>(23, 255))}),
         raw(1, std::vector<std::uint8_t>(23, 255))},
        {"24 data bytes", cborOfElement(elementJson(0, twentyFour, 1)),
         raw(1, std::vector<std::uint8_t>(24, 7))},
        {"a byte not in its shortest head", longByte, raw(9, {0x90, 5, 100})},
        {"a byte in a head of two bytes", wideByte, raw(9, {0x90, 5, 100})},
        {"a time past 32 bits", cborOfElement(elementJson(0, {1}, std::int64_t{highest} + 1)), std::nullopt},
        {"a time before 32 bits", cborOfElement(elementJson(0, {1}, std::int64_t{lowest} - 1)), std::nullopt},
        {"a port past 32 bits", cborOfElement(elementJson(std::uint64_t{1} << 32, {1}, 0)), std::nullopt},
        {"a byte of 256", cborOfElement(elementJson(0, {256}, 0)), std::nullopt},
        {"a fourth key",
         cborOfElement({{"port", 1}, {"rawData", {2}}, {"time", {{"sampleIndex", 3}}}, {"x", 4}}),
         raw(3, {2}, 1)},
    };
    for (const ElementBytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused bytes must throw the reader's error, not some other exception.
        if (!c.element) {
            EXPECT_THROW(tessolvik::CaptureCBOR::Decode(c.bytes.data(), c.bytes.size()),
                         tessolvik::StateText::Error);
            continue;
        }
        const auto read = tessolvik::CaptureCBOR::Decode(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].port, c.element->port);
        EXPECT_EQ(read[0].time.sampleIndex, c.element->time.sampleIndex);
        EXPECT_EQ(std::vector<std::uint8_t>(read[0].rawData.begin(), read[0].rawData.end()),
                  std::vector<std::uint8_t>(c.element->rawData.begin(), c.element->rawData.end()));
        // Cut anywhere, the element is refused.
        for (std::size_t size = 0; size < c.bytes.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_THROW(tessolvik::CaptureCBOR::Decode(c.bytes.data(), size), tessolvik::StateText::Error);
        }
    }
}

// A reader makes room for the elements the outer array announces, so the count it is told
// must never pass what the bytes could hold.
TEST(CaptureCBOR, ASinkIsToldAtMostWhatTheBytesCanHold) {
    // Records every count the decoder announces and ignores the elements, so only the counts are
    // compared.
    struct Told : tessolvik::CaptureCBOR::ElementSink {
        std::vector<std::size_t> counts;
        void take(const sp::MIDI::RawDataElement&) override {}
        void expect(std::size_t most) override { counts.push_back(most); }
    };
    const std::vector<std::uint8_t> written = cborOf({raw(1, {0x90, 60, 1}), raw(2, {0x80, 60, 0})});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> told;
    };
    const Case cases[] = {
        {"written", written, {2}},
        {"a count far past the bytes",
         {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF6, 0xF6},
         {2}},
        {"a map", {0xA1, 0x61, 'a', 0xF6}, {1}},
        {"an array of unknown length", {0x9F, 0xF6, 0xFF}, {}},
        {"null", {0xF6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Told told;
        // Decoding may throw for these bytes, since none but the first holds elements; the error
        // is caught because only the announced counts matter.
        try {
            tessolvik::CaptureCBOR::Decode(c.bytes.data(), c.bytes.size(), told);
        } catch (const tessolvik::StateText::Error&) {
        }
        EXPECT_EQ(told.counts, c.told);
    }
}

// ---- What hosts and editors wrap around a document, and what a partial load leaves.

TEST(StateText, ByteArraysTakeWhatTheyHold) {
    // Two hundred empty byte arrays, one with only a space, one with three bytes spread by spaces,
    // and one holding 300, which is not a byte.
    std::string text = "[";
    for (int i = 0; i < 200; ++i)
        text += R"({"rawDataStream":[]},)";
    text += R"({"rawDataStream":[ ]},{"rawDataStream":[1,2, 3]},{"rawDataStream":[1,2,300]}])";
    const json parsed = tessolvik::StateText::Parse(text);
    ASSERT_EQ(parsed.size(), 203u);
    for (std::size_t i = 0; i < 202; ++i) {
        SCOPED_TRACE(i);
        const json::binary_t& bytes = parsed[i]["rawDataStream"].get_binary();
        // Each binary value holds no spare room beyond its bytes, so many small arrays cost only
        // what they hold.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
    EXPECT_EQ(parsed[201]["rawDataStream"].get_binary().size(), 3u);
    // The array holding 300 reads as plain numbers, just as the library reads it.
    EXPECT_EQ(parsed[202]["rawDataStream"], json::parse("[1,2,300]"));
}

// Every byte's text, and the last byte's of each width, where the writer ends without a comma.
TEST(StateText, ByteArraysAreWrittenAsTheLibraryWritesThem) {
    // Every byte value in rising and falling order, so each one-, two- and three-digit number
    // appears, and each width's last byte ends some case where no comma follows.
    std::vector<std::uint8_t> everyByte(256);
    for (std::size_t i = 0; i < everyByte.size(); ++i)
        everyByte[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> backwards(everyByte.rbegin(), everyByte.rend());
    const std::vector<std::vector<std::uint8_t>> cases{
        {}, {0}, {9}, {10}, {99}, {100}, {255}, {255, 0}, {0, 255}, {1, 22, 100, 7}, everyByte, backwards};
    for (const std::vector<std::uint8_t>& bytes : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        std::string out = "{\"a\":";
        tessolvik::StateText::AppendByteArray(out, bytes);
        // The writer's text must equal the library's dump of the same numbers as a JSON array.
        EXPECT_EQ(out, "{\"a\":" + json(std::vector<int>(bytes.begin(), bytes.end())).dump());
    }
}

struct Wrapped {
    const char* name;
    std::string text;
    bool loads;
};

// Around a document a load takes a single leading byte-order mark and any number of trailing
// nulls, with white space allowed before them; a null inside, text after a null, a leading null, a
// second mark, a mark after white space or at the end are refused.
TEST(StateDocument, OneReadingDecidesWhatAroundADocumentLoads) {
    DataModel source;
    fillModel(source);
    const std::string saved = Save(source);
    // The UTF-8 byte-order mark's three bytes.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string null(1, '\0');
    const Wrapped cases[] = {
        // A host may hand over a C string, an editor may start the file with a byte-order mark.
        {"a trailing null", saved + null, true},
        {"three trailing nulls", saved + std::string(3, '\0'), true},
        {"white space, then a null", saved + " \n" + null, true},
        {"a byte-order mark", mark + saved, true},
        {"a mark and a null", mark + saved + null, true},
        {"a number beyond double under an unknown key", "{\"unknown\":1e999," + saved.substr(1), true},
        {"a null inside", saved.substr(0, 10) + null + saved.substr(10), false},
        {"a null, then text", saved + null + "x", false},
        {"a leading null", null + saved, false},
        {"only nulls", std::string(4, '\0'), false},
        {"two marks", mark + mark + saved, false},
        {"a mark after white space", " " + mark + saved, false},
        {"a mark at the end", saved + mark, false},
    };
    for (const Wrapped& c : cases) {
        SCOPED_TRACE(c.name);
        DataModel model;
        model.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
        EXPECT_EQ(Load(model, c.text), c.loads);
        if (c.loads) {
            // An accepted wrapping loads the same model as the clean text, so its save is the
            // clean text.
            EXPECT_EQ(Save(model), saved);
        }
    }
}

// The display's selection mode and the capture's select switch are one switch in two places; a
// load that stops between them must not part them, or its save loads back as another save.
TEST(StateDocument, PartialLoadSavesWhatLoadsBackTheSame) {
    DataModel source;
    fillModel(source);
    json document = json::parse(Save(source));
    ASSERT_TRUE(document["project"]["displayData"]["setup"]["selectionMode"].get<bool>());
    ASSERT_TRUE(document["project"]["currentElement"]["selectEnabled"].get<bool>());
    // Three stop points: a damaged capture, a missing select switch, and a missing grid; each
    // stops the load after the display setup's selection mode was read.
    const std::function<void(json&)> stops[] = {
        [](json& d) { capture(d)["rawDataStream"] = "x"; },
        [](json& d) { d["project"]["currentElement"].erase("selectEnabled"); },
        [](json& d) { d["project"].erase("gridSetup"); },
    };
    for (std::size_t i = 0; i < std::size(stops); ++i) {
        SCOPED_TRACE(i);
        json damaged = document;
        stops[i](damaged);
        testsupport::ControllerDriver first;
        DataModel& model = first.controller.dataModel;
        // The result is ignored because each load is meant to stop part way.
        Load(model, damaged.dump());
        first.messageThread.drain();
        // After the message thread is drained the display's selection mode and the capture's
        // select switch must hold the same value.
        EXPECT_EQ(model.project.displayData.setup.selectionMode.load(),
                  model.project.currentElement.selectEnabled.value.load());
        const std::string once = Save(model);

        testsupport::ControllerDriver second;
        ASSERT_TRUE(Load(second.controller.dataModel, once));
        second.messageThread.drain();
        // A second model loads the first one's save whole and writes it back unchanged, so the
        // partial model's save is stable.
        EXPECT_EQ(Save(second.controller.dataModel), once);
    }
}

// ---- The pairing a load does.

std::vector<std::string> linesOf(const sp::MIDI::FilteredStream& stream) {
    // One line per element, with length and port added to the debug text so a change in either
    // shows up in the comparison.
    std::vector<std::string> lines;
    for (const sp::MIDI::MixedElement& e : stream)
        lines.push_back(sp::ToDebugString(e) + " length " + std::to_string(e.length) + " port " +
                        std::to_string(e.port));
    return lines;
}

/// Raw MIDI in time order, as a document holds it: notes of two pitches on two channels and two
/// ports, with silent note-ons, releases of notes never struck, notes that end where they start,
/// and controllers, many at one time.
std::vector<sp::MIDI::RawDataElement> randomCapture(std::uint32_t seed, std::size_t count) {
    // A linear congruential generator seeded by multiplying the seed by 2654435761; next drops the
    // lowest eight bits and takes the rest modulo below, so equal seeds give equal captures.
    std::uint32_t random = seed * 2654435761u + 1;
    const auto next = [&](std::uint32_t below) {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % below;
    };
    std::vector<sp::MIDI::RawDataElement> elements;
    std::int32_t time = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Half the elements share the previous time and the rest move forward 0 to 4 samples, so
        // many elements fall at one time and times never decrease.
        time += next(2) == 0 ? 0 : static_cast<std::int32_t>(next(5));
        const auto channel = static_cast<std::uint8_t>(next(2));
        const auto pitch = static_cast<std::uint8_t>(60 + next(2));
        // A quarter of the velocities are 0, making note-ons that act as releases; the rest range
        // from 1 to 127.
        const auto velocity = static_cast<std::uint8_t>(next(4) == 0 ? 0 : 1 + next(127));
        const std::uint32_t kind = next(5);
        // Kinds 0 and 1 make note-ons, 2 and 3 note-offs and 4 a controller; kind 3 on channel 1
        // gives the status 0x81.
        const std::uint8_t status = kind < 2 ? 0x90 : kind < 4 ? 0x80 : 0xB0;
        elements.push_back(
            raw(time, {static_cast<std::uint8_t>(status | channel), pitch, velocity}, next(2)));
    }
    return elements;
}

/// The raw MIDI that saving a capture recorded across its circle's seam writes.
std::vector<sp::MIDI::RawDataElement> recordedCapture(std::uint32_t seed) {
    // A fresh model at 1000 Hz with a 10-second, 10000-sample circle.
    DataModel model;
    sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
    buffer.conversionTimeSetup.sampleRate = 1000;
    buffer.par.timeSetup.sampleRate = 1000;
    buffer.par.lengthSeconds = sp::TimeValueSeconds{10.0f};
    std::vector<sp::MIDI::RawDataElement> played = randomCapture(seed, 3000);
    // The 3000 elements are spread 5 samples apart, reaching 14995, and 32 blocks of 500 record
    // 16000 samples, so the capture runs past the circle's seam.
    for (std::size_t i = 0; i < played.size(); ++i)
        played[i].time.sampleIndex = static_cast<std::int32_t>(i * 5);
    record(buffer, played, 32, 500);
    json document = json::parse(Save(model));
    // The saved number array becomes bytes and is decoded as the elements a later load would read.
    const std::vector<std::uint8_t> bytes = capture(document)["rawDataStream"];
    return tessolvik::CaptureCBOR::Decode(bytes.data(), bytes.size());
}

// A load pairs the captured MIDI once and keeps the stream it gets as the capture. Pairing that
// stream again, as recording a stream does, must change nothing: no note lost, none rebuilt
// from another note's start, none left sounding.
TEST(StateDocument, ALoadedCaptureIsWhatPairingItAgainGives) {
    std::vector<std::vector<sp::MIDI::RawDataElement>> captures;
    for (std::uint32_t seed = 0; seed < 300; ++seed)
        captures.push_back(randomCapture(seed, 200));
    for (std::uint32_t seed = 0; seed < 5; ++seed)
        captures.push_back(recordedCapture(seed));
    for (std::size_t i = 0; i < captures.size(); ++i) {
        SCOPED_TRACE(i);
        sp::StreamIO io;
        // Parsing and pairing the elements once, as a load does, gives the stream a loaded capture
        // keeps.
        const sp::MIDI::FilteredStream loaded =
            sp::StreamConvert::ToFiltered(io.convertInputStream(captures[i]));
        ASSERT_FALSE(loaded.empty());
        sp::DiscreteElementMapper mapper;
        // Turning that stream back into elements and pairing it again must give the same lines and
        // leave no note active.
        const sp::MIDI::LiveStreamTuple again =
            sp::StreamConvert::ToLiveStreamTuple(sp::StreamConvert::FromFiltered(loaded), mapper);
        EXPECT_EQ(linesOf(again.filteredStream), linesOf(loaded));
        EXPECT_TRUE(again.activeNotes.empty());
    }
}

// A release the capture holds without its note (its note-on came before a pause or a clear)
// and that lies where a note of its key sounds is left out of the document: the reader ends
// the earliest open note of a key at every note-off, so it would end that note early and
// shift every later note of the key, and one ending past the circle would make the whole
// document fail to load. Every other release is written and loads back.
TEST(StateDocument, AReleaseWithoutItsNoteInsideANoteOfItsKeyLoadsBackWithoutChangingTheNotes) {
    using sp::MIDI::MixedElement;
    // A full note on channel 1 with velocity 90, release velocity 64 and the given length;
    // releases carry length -1.
    const auto note = [](std::int32_t t, std::int32_t length, std::uint8_t pitch = 60) {
        return MixedElement{sp::AnyMessageVariant::Of(sp::FullNote(1, pitch, 90, 64)), {t}, length, 0};
    };
    const auto release = [](std::int32_t t, std::uint8_t pitch = 60, std::uint8_t channel = 1,
                            std::uint32_t port = 0) {
        return MixedElement{sp::AnyMessageVariant::Of(sp::NoteOff(channel, pitch, 0)), {t}, -1, port};
    };
    const auto describe = [](const sp::MIDI::FilteredStream& stream) {
        std::string text;
        for (const MixedElement& e : stream) {
            if (e.message.holds<sp::FullNote>())
                text += "note " + std::to_string(e.message.get<sp::FullNote>().pitch) + " @" +
                        std::to_string(e.time.sampleIndex) + " len " + std::to_string(e.length) + ", ";
            else
                text += "off " + std::to_string(e.message.get<sp::NoteOff>().pitch) + " ch " +
                        std::to_string(e.message.get<sp::NoteOff>().channel) + " #" + std::to_string(e.port) +
                        " @" + std::to_string(e.time.sampleIndex) + ", ";
        }
        return text;
    };
    struct Case {
        const char* name;
        sp::MIDI::FilteredStream held;
        sp::MIDI::FilteredStream loaded;
    };
    // Each case gives the stream the capture holds and what a load of its save must give; the
    // releases dropped are those at or inside a sounding note of their key, channel and port.
    const Case cases[] = {
        {"inside a note, a later note of the key after it",
         {note(10, 30), release(20), note(50, 10)},
         {note(10, 30), note(50, 10)}},
        {"at a note's start", {note(10, 30), release(10)}, {note(10, 30)}},
        {"inside a note that ends past the circle", {note(9990, 100), release(9995)}, {note(9990, 100)}},
        {"after the note", {note(10, 30), release(45)}, {note(10, 30), release(45)}},
        {"before the note", {release(5), note(10, 30)}, {release(5), note(10, 30)}},
        {"of another key, channel or port",
         {note(10, 30), release(20, 61), release(20, 60, 2), release(20, 60, 1, 3)},
         {note(10, 30), release(20, 61), release(20, 60, 2), release(20, 60, 1, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataModel model;
        sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
        buffer.conversionTimeSetup.sampleRate = 1000;
        buffer.par.timeSetup.sampleRate = 1000;
        // The held stream is put into the buffer with an empty first part, then reset is called on
        // the buffer before the model is saved.
        buffer.setLiveStreamTuple({{}, c.held});
        buffer.reset({100});
        DataModel loaded;
        loaded.project.currentElement.elementBuffer.conversionTimeSetup.sampleRate = 1000;
        // The loading model runs at the document's 1000 Hz, so times load unchanged.
        ASSERT_TRUE(Load(loaded, Save(model)));
        EXPECT_EQ(describe(loaded.project.currentElement.elementBuffer.getStreamTuple().filteredStream),
                  describe(c.loaded));
    }
}

// Most captured elements are one whole channel message each, and a load makes their channel
// elements without the byte parser. What it loads must be what the parser and pairing make of
// the same elements, whatever else the capture holds: messages split across elements, a whole
// message while another is half read, SysEx, realtime, stray and undefined bytes.
TEST(StateDocument, ALoadedCaptureIsWhatTheParserMakesOfItsElements) {
    using Bytes = std::vector<std::uint8_t>;
    // Places the steps 10 samples apart on ports 0, 1 and 2 in turn, so elements of one message
    // can sit on different ports.
    const auto at = [](std::vector<Bytes> steps) {
        std::vector<sp::MIDI::RawDataElement> elements;
        for (std::size_t i = 0; i < steps.size(); ++i)
            elements.push_back(
                raw(static_cast<std::int32_t>(10 * i), steps[i], static_cast<std::uint32_t>(i % 3)));
        return elements;
    };
    struct Case {
        const char* name;
        std::vector<sp::MIDI::RawDataElement> elements;
    };
    // Cases of whole channel messages and of bytes the parser must handle: split messages, a whole
    // message amid a half-read one or an unclosed SysEx, realtime bytes, running status, several
    // messages in one element, wrong lengths, data bytes with the top bit set, system common bytes
    // and empty elements.
    std::vector<Case> cases = {
        {"every kind whole, on the first and last channels", at({{0x90, 60, 100},
                                                                 {0xA0, 60, 20},
                                                                 {0xB0, 7, 90},
                                                                 {0xC0, 5},
                                                                 {0xD0, 30},
                                                                 {0xE0, 0x01, 0x40},
                                                                 {0x80, 60, 64},
                                                                 {0x9F, 61, 1},
                                                                 {0xEF, 0x7F, 0x7F},
                                                                 {0x9F, 61, 0},
                                                                 {0x8F, 62, 0}})},
        {"a message split across elements",
         at({{0x90, 60}, {100}, {0x80, 60, 0}, {0x90}, {61, 90}, {0x80, 61, 0}})},
        {"a whole message while a note-on is half read",
         at({{0x90, 60}, {0xB0, 7, 90}, {100}, {0x90, 62, 80}, {0x80, 62, 0}, {0x80, 60, 0}})},
        {"a whole message inside an unclosed SysEx",
         at({{0xF0, 0x7E, 0x01}, {0x90, 60, 100}, {0x02, 0xF7}, {0x80, 60, 0}})},
        {"SysEx and realtime between notes",
         at({{0x90, 60, 100}, {0xF0, 0x7E, 0x01, 0xF7}, {0xF8}, {0x80, 60, 0}, {0xFA}})},
        {"realtime inside a message", at({{0x90, 0xF8, 60, 100}, {0x80, 60, 0}})},
        {"running status and stray data bytes", at({{0x90, 60, 100}, {62, 100}, {5}, {0x80, 60, 0}})},
        {"several messages in one element",
         at({{0x90, 60, 100, 0x90, 62, 100}, {0x80, 60, 0, 0x80, 62, 0}, {0xC0, 5, 7}, {0xD0, 1, 2}})},
        {"a wrong length or a data byte with its top bit",
         at({{0x90, 60}, {0x90, 60, 100, 0}, {0x90, 60, 0x80}, {0xC0, 0x85}, {0x80, 60, 0}})},
        {"undefined and system common bytes",
         at({{0xF4}, {0x90, 60, 100}, {0xF2, 1, 2}, {0xF1}, {0x80, 60, 0}})},
        {"no bytes", at({{}, {0x90, 60, 100}, {}, {0x80, 60, 0}})},
    };
    // Twenty random captures of 300 elements and one recorded across the seam join the
    // hand-written cases.
    for (std::uint32_t seed = 0; seed < 20; ++seed)
        cases.push_back({"random notes and controllers", randomCapture(seed, 300)});
    cases.push_back({"recorded across the seam", recordedCapture(1)});

    DataModel source;
    // One document at 1000 Hz serves every case; only its captured bytes are replaced each time.
    source.project.currentElement.elementBuffer.par.timeSetup.sampleRate = 1000;
    json document = json::parse(Save(source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sp::StreamIO io;
        // What the byte parser and pairing make of the case's elements is the reference the load
        // must match.
        const sp::MIDI::FilteredStream parsed =
            sp::StreamConvert::ToFiltered(io.convertInputStream(c.elements));
        capture(document)["rawDataStream"] = bytesOf(cborOf(c.elements));
        DataModel loaded;
        // Every case must load whole, including bytes the parser only partly understands.
        ASSERT_TRUE(Load(loaded, document.dump()));
        EXPECT_EQ(linesOf(loaded.project.currentElement.elementBuffer.getStreamTuple().filteredStream),
                  linesOf(parsed));
    }
}

} // namespace
