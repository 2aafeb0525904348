/*
 * Lists the 28 SVG icons held as binary data and registers each one into an image factory under
 * its short name. RegisterEmbeddedIcons fills whichever factory it is given and may be called more
 * than once. RegisterEmbeddedIconsOnce fills the process's default factory through a once flag, so
 * however many editors or threads call it, the table goes into that factory once.
 */
#include "resources/EmbeddedIcons.h"

#include "IconData.h"
#include "ui/juce/EmbeddedImageFactory.h"

#include <mutex>

namespace tessolvik {

// Works on any factory passed in; only RegisterEmbeddedIconsOnce below limits this to one pass,
// and only for the default factory.
void RegisterEmbeddedIcons(sp::EmbeddedImageFactory& factory) {
    // Holds the registration name, the data pointer and the byte count of one SVG; the count stays
    // an int here and is converted only when it is registered.
    struct Icon {
        const char* name;
        const char* data;
        int size;
    };
    // Read at call time, not during static initialisation, when the data pointers may not be set.
    const Icon icons[] = {
        {"main_edit", BinaryData::main_edit_svg, BinaryData::main_edit_svgSize},
        {"main_perform", BinaryData::main_perform_svg, BinaryData::main_perform_svgSize},
        {"slider_dice", BinaryData::slider_dice_svg, BinaryData::slider_dice_svgSize},
        {"settings", BinaryData::settings_svg, BinaryData::settings_svgSize},
        {"node_bypass", BinaryData::node_bypass_svg, BinaryData::node_bypass_svgSize},
        {"node_expand", BinaryData::node_expand_svg, BinaryData::node_expand_svgSize},
        {"node_collapse", BinaryData::node_collapse_svg, BinaryData::node_collapse_svgSize},
        {"node_controls", BinaryData::node_controls_svg, BinaryData::node_controls_svgSize},
        {"node_editor_view", BinaryData::node_editor_view_svg, BinaryData::node_editor_view_svgSize},
        {"node_color", BinaryData::node_color_svg, BinaryData::node_color_svgSize},
        {"node_cut", BinaryData::node_cut_svg, BinaryData::node_cut_svgSize},
        {"node_copy", BinaryData::node_copy_svg, BinaryData::node_copy_svgSize},
        {"node_paste", BinaryData::node_paste_svg, BinaryData::node_paste_svgSize},
        {"node_delete", BinaryData::node_delete_svg, BinaryData::node_delete_svgSize},
        {"node_duplicate", BinaryData::node_duplicate_svg, BinaryData::node_duplicate_svgSize},
        {"node_insert", BinaryData::node_insert_svg, BinaryData::node_insert_svgSize},
        {"lookup_index", BinaryData::lookup_index_svg, BinaryData::lookup_index_svgSize},
        {"lookup_time", BinaryData::lookup_time_svg, BinaryData::lookup_time_svgSize},
        {"node_up", BinaryData::node_up_svg, BinaryData::node_up_svgSize},
        {"node_down", BinaryData::node_down_svg, BinaryData::node_down_svgSize},
        {"node_half", BinaryData::node_half_svg, BinaryData::node_half_svgSize},
        {"process_value", BinaryData::process_value_svg, BinaryData::process_value_svgSize},
        {"process_time", BinaryData::process_time_svg, BinaryData::process_time_svgSize},
        {"process_duration", BinaryData::process_duration_svg, BinaryData::process_duration_svgSize},
        {"process_port", BinaryData::process_port_svg, BinaryData::process_port_svgSize},
        {"main_file", BinaryData::main_file_svg, BinaryData::main_file_svgSize},
        {"main_midi_map", BinaryData::main_midi_map_svg, BinaryData::main_midi_map_svgSize},
        {"main_midi_log", BinaryData::main_midi_log_svg, BinaryData::main_midi_log_svgSize},
    };
    // Each call repeats all 28 registrations in table order, converting each int size to the
    // std::size_t the factory takes.
    for (const auto& icon : icons)
        factory.registerSVGImageFromBinaryData(icon.name, icon.data, static_cast<std::size_t>(icon.size));
}

void RegisterEmbeddedIconsOnce() {
    // std::call_once runs the lambda in one thread while other callers block until it returns; if
    // it throws, the flag stays unset and the next call tries again.
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterEmbeddedIcons(sp::DefaultEmbeddedImageFactory::instance()); });
}

} // namespace tessolvik
