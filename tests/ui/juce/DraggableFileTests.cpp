/*
 * Tests the drag-out file view. When the view is pressed, it asks the model's prepareFile for a
 * path and passes a non-empty path to fnStartDrag. The fixture replaces fnStartDrag with a
 * recorder and counts calls to prepareFile. The tests can then check that each press prepares the
 * file once and starts the drag without any system drag happening.
 */
#include "ui/juce/V_DraggableFileView.h"

#include "support/ComponentPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessolvik::test::MouseAt;

// A drag-out view whose drags are recorded instead of handed to the system.
struct DragFixture {
    // The model is declared before the view, so it is already built when the view receives it.
    DragFixture() : view(model) {
        // Returns path at the time of the call, so a test can set path after the fixture is built.
        model.prepareFile = [this] {
            ++prepared;
            return path;
        };
        view.fnStartDrag = [this](const juce::StringArray& files) { drags.push_back(files); };
    }

    sp::ViewModel::DraggableFile model;
    sp::View::DraggableFile view;
    std::string path;
    int prepared = 0;
    std::vector<juce::StringArray> drags;
};

TEST(DraggableFile, APressPreparesTheFileAndDragsItOut) {
    DragFixture f;
    f.path = "/tmp/2026-12-14 10.30.mid";
    f.view.mouseDown(MouseAt(f.view, 10, 10));
    EXPECT_EQ(f.prepared, 1);
    ASSERT_EQ(f.drags.size(), 1u);
    EXPECT_EQ(f.drags[0], juce::StringArray(juce::String(f.path)));
    EXPECT_FALSE(f.model.pressed.value) << "the press is not recorded";
    EXPECT_TRUE(f.model.hits.empty());
}

// path stays empty: the file is still prepared, but no drag follows.
TEST(DraggableFile, AnEmptyPathStartsNoDrag) {
    DragFixture f;
    f.view.mouseDown(MouseAt(f.view, 10, 10));
    EXPECT_EQ(f.prepared, 1);
    EXPECT_TRUE(f.drags.empty());
}

TEST(DraggableFile, IsAnInvisibleAreaThatRefusesDrops) {
    DragFixture f;
    // A view that nothing has resized keeps these default bounds.
    EXPECT_EQ(f.view.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_FALSE(f.view.isOpaque());
    EXPECT_FALSE(f.view.isInterestedInFileDrag(juce::StringArray("/tmp/a.mid")));
    const juce::Image picture = tessolvik::test::Snapshot(f.view);
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 150, 100), 0u) << "it paints nothing";
}

} // namespace
