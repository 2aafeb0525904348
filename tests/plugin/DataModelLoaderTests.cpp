/*
 * Tests a loader that keeps a model's state document as the "data" value of an XML properties
 * file. A fixture gives each test its own temporary folder, removed before and after the test, and
 * helpers read the file back, write raw text into it and pull out the stored "data" value. The
 * tests cover the default path taken from XDG_CONFIG_HOME or HOME, round trips through the file,
 * keeping the file's other values, resetting the model on missing or damaged data, and how
 * requested saves are counted and then stopped by close.
 */
#include "plugin/DataModelLoader.h"

#include "plugin/StateDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using sp::DataModelLoader;
using tessolvik::DataModel;

class DataModelLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the run's random seed with the test's name, so each test of a run
        // gets its own folder.
        folder = fs::temp_directory_path() /
                 ("tessolvik-store-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Cleared first so that a folder left over from an earlier run with the same seed cannot
        // change what Load or Save finds.
        fs::remove_all(folder);
        // The file lies in a "tessolvik" subfolder that is not created here, so Save has to create
        // the directories itself.
        file = (folder / "tessolvik" / "tessolvik.tessolvik").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Gives an empty string when the file is missing, because the stream fails to open and the
    // iterators read nothing.
    std::string contents() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& text) const {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Returns the first value named "data", or an empty string when the file has none.
    std::string storedDocument() const {
        for (const auto& [name, value] : DataModelLoader::ReadProperties(contents()))
            if (name == "data")
                return value;
        return {};
    }

    fs::path folder;
    std::string file;
};

TEST_F(DataModelLoaderTest, DefaultFileLivesInTheUsersConfigurationFolder) {
    // Null is kept apart from an empty value, so a variable that was unset is unset again
    // afterwards rather than set to "".
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(DataModelLoader::DefaultFilePath(), "/somewhere/config/tessolvik/tessolvik.tessolvik");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME plus ".config", just
    // as when the variable is unset.
    EXPECT_EQ(DataModelLoader::DefaultFilePath(), "/home/someone/.config/tessolvik/tessolvik.tessolvik");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DataModelLoader::DefaultFilePath(), "/home/someone/.config/tessolvik/tessolvik.tessolvik");
    if (oldConfig != nullptr)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (oldHome != nullptr)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(DataModelLoaderTest, SavedModelLoadsBackThroughTheFile) {
    DataModel model;
    // The value holds XML special characters, both quotes, a newline, a tab and a two-byte UTF-8
    // character, so the round trip checks how the attribute value is escaped.
    model.setup.standaloneOutput.midiInput.value = "A & B <\"'>\n\ttab \xc3\xa9";
    model.setup.bufferSizeSeconds.value = 600;
    model.displayPlus.value = true;
    model.project.gridSetup.tempo.store(133.0f);
    DataModelLoader store(file);
    ASSERT_TRUE(store.Save(model));
    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // the declaration and a data value opening with "{".
    EXPECT_EQ(
        contents().rfind(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"data\" val=\"{", 0),
        0u);
    EXPECT_EQ(storedDocument(), tessolvik::StateDocument::Save(model));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()),
              1);

    DataModel loaded;
    DataModelLoader again(file);
    ::testing::internal::CaptureStdout();
    again.Load(loaded);
    // A successful Load prints nothing; the damaged-data test checks the message printed
    // otherwise.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(loaded.setup.standaloneOutput.midiInput.value, model.setup.standaloneOutput.midiInput.value);
    EXPECT_EQ(loaded.setup.bufferSizeSeconds.value, 600u);
    EXPECT_TRUE(loaded.displayPlus.value);
    EXPECT_EQ(loaded.project.gridSetup.tempo.load(), 133.0f);
}

TEST_F(DataModelLoaderTest, OtherValuesOfTheFileAreKept) {
    write("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"other\" val=\"x &amp; &#x41;\"/>\n"
          "  <VALUE name=\"data\" val=\"old\"/>\n</PROPERTIES>\n");
    DataModel model;
    DataModelLoader store(file);
    ASSERT_TRUE(store.Save(model));
    const DataModelLoader::Properties properties = DataModelLoader::ReadProperties(contents());
    ASSERT_EQ(properties.size(), 2u);
    // Entities in the other value come back decoded, "&amp;" as "&" and "&#x41;" as "A", and it
    // stays ahead of "data".
    EXPECT_EQ(properties[0], (std::pair<std::string, std::string>{"other", "x & A"}));
    EXPECT_EQ(properties[1].first, "data");
    EXPECT_EQ(properties[1].second, tessolvik::StateDocument::Save(model));
}

TEST_F(DataModelLoaderTest, MissingOrDamagedDataResetsTheModel) {
    // The cases are no file, no data value, a document the state loader rejects, and an unknown
    // entity.
    const std::string files[] = {
        "", "<PROPERTIES></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"data\" val=\"{&quot;setup&quot;:1}\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"data\" val=\"&bogus;\"/></PROPERTIES>"};
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        // The empty case writes nothing, so Load meets a missing file.
        if (!text.empty())
            write(text);
        DataModel model;
        model.displayPlus.value = true;
        model.setup.bufferSizeSeconds.value = 60;
        int fired = 0;
        // Subscribing without an update means only later notifications are counted, so fired is 1
        // only if the reset notifies exactly once.
        sp::BasicSelector observer([&] { ++fired; });
        observer.subscribeWithoutUpdateTo(model.displayPlus.action);
        DataModelLoader store(file);
        ::testing::internal::CaptureStdout();
        store.Load(model);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("tessolvik: couldn't load state: '", 0), 0u);
        EXPECT_EQ(printed.back(), '\n');
        EXPECT_FALSE(model.displayPlus.value);
        // 10 is the value the reset gives, distinct from the 60 set above.
        EXPECT_EQ(model.setup.bufferSizeSeconds.value, 10u);
        EXPECT_EQ(fired, 1);
    }
}

TEST_F(DataModelLoaderTest, RequestedSavesWriteOncePerRequestUntilClosed) {
    DataModel model;
    DataModelLoader store(file);
    store.RequestSave();
    store.RequestSave();
    model.displayPlus.value = true;
    // Each run serves one request and writes the model as it is at that call, so two requests give
    // two writes and a third run writes nothing.
    store.RunRequestedSave(model);
    EXPECT_EQ(storedDocument(), tessolvik::StateDocument::Save(model));
    model.displayPlus.value = false;
    store.RunRequestedSave(model);
    EXPECT_EQ(storedDocument(), tessolvik::StateDocument::Save(model));
    // No request left: nothing is written.
    model.displayPlus.value = true;
    store.RunRequestedSave(model);
    EXPECT_NE(storedDocument(), tessolvik::StateDocument::Save(model));

    store.RequestSave();
    // Close drops the pending request, so the run after it writes nothing and leaves the count at
    // zero.
    store.close();
    store.RunRequestedSave(model);
    EXPECT_NE(storedDocument(), tessolvik::StateDocument::Save(model));
    EXPECT_EQ(store.getPendingSaveCount(), 0u);
}

TEST_F(DataModelLoaderTest, OneCoalescedRunServesEveryRequestWithOneWriteUntilClosed) {
    DataModel model;
    DataModelLoader store(file);
    // With no request pending, the run does not even create the file.
    store.RunRequestedSaves(model);
    EXPECT_FALSE(fs::exists(file));

    for (int i = 0; i < 3; ++i)
        store.RequestSave();
    model.displayPlus.value = true;
    // A single run serves all three requests with one write.
    store.RunRequestedSaves(model);
    EXPECT_EQ(store.getPendingSaveCount(), 0u);
    EXPECT_EQ(storedDocument(), tessolvik::StateDocument::Save(model));
    // Every request was served by that write: a second run writes nothing.
    model.displayPlus.value = false;
    store.RunRequestedSaves(model);
    EXPECT_NE(storedDocument(), tessolvik::StateDocument::Save(model));

    store.RequestSave();
    store.close();
    store.RunRequestedSaves(model);
    EXPECT_NE(storedDocument(), tessolvik::StateDocument::Save(model));
    EXPECT_EQ(store.getPendingSaveCount(), 0u);
}

TEST_F(DataModelLoaderTest, StoreWithoutAPlaceWritesNothing) {
    DataModel model;
    // An empty path makes Save return false without creating the folder.
    DataModelLoader store("");
    EXPECT_FALSE(store.Save(model));
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
