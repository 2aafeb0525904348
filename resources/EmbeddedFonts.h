#pragma once

// The typefaces built into the plug-in: Barlow Medium for the interface and IBM Plex Mono for
// monospaced text, as TrueType files (SIL Open Font License 1.1, see resources/fonts/).
namespace EmbeddedFonts {

namespace Barlow {
extern const char* const& BarlowMedium_ttf;
extern const int BarlowMedium_ttfSize;
} // namespace Barlow

namespace IBMPlex {
extern const char* const& IBMPlexMonoRegular_ttf;
extern const int IBMPlexMonoRegular_ttfSize;
extern const char* const& IBMPlexMonoMedium_ttf;
extern const int IBMPlexMonoMedium_ttfSize;

constexpr int namedResourceListSize = 2;
// "IBMPlexMonoRegular_ttf", "IBMPlexMonoMedium_ttf".
extern const char* const namedResourceList[namedResourceListSize];
// The files the resources were made from, in the same order.
extern const char* const originalFilenames[namedResourceListSize];

// The data of the resource named exactly `name`, with its size; null and 0 for a null pointer, an
// empty text or any other name.
const char* getNamedResource(const char* name, int& size);
// The file name of the resource named exactly `name`, else null.
const char* getNamedResourceOriginalFilename(const char* name);
} // namespace IBMPlex

} // namespace EmbeddedFonts
