#include "resources/EmbeddedFonts.h"

#include "FontData.h"

#include <cstring>

namespace EmbeddedFonts {

// References, so that readers in other translation units never see a pointer that static
// initialisation has not filled in yet.
namespace Barlow {
const char* const& BarlowMedium_ttf = FontData::BarlowMedium_ttf;
const int BarlowMedium_ttfSize = FontData::BarlowMedium_ttfSize;
} // namespace Barlow

namespace IBMPlex {
const char* const& IBMPlexMonoRegular_ttf = FontData::IBMPlexMonoRegular_ttf;
const int IBMPlexMonoRegular_ttfSize = FontData::IBMPlexMonoRegular_ttfSize;
const char* const& IBMPlexMonoMedium_ttf = FontData::IBMPlexMonoMedium_ttf;
const int IBMPlexMonoMedium_ttfSize = FontData::IBMPlexMonoMedium_ttfSize;

const char* const namedResourceList[namedResourceListSize] = {"IBMPlexMonoRegular_ttf",
                                                              "IBMPlexMonoMedium_ttf"};
const char* const originalFilenames[namedResourceListSize] = {"IBMPlexMono-Regular.ttf",
                                                              "IBMPlexMono-Medium.ttf"};

namespace {
// Names are compared as whole texts: a lookup by a hash of the name alone would hand out a
// resource for any other text with the same hash.
int IndexOf(const char* name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp(name, namedResourceList[i]) == 0)
            return i;
    return -1;
}
} // namespace

const char* getNamedResource(const char* name, int& size) {
    switch (IndexOf(name)) {
    case 0:
        size = IBMPlexMonoRegular_ttfSize;
        return IBMPlexMonoRegular_ttf;
    case 1:
        size = IBMPlexMonoMedium_ttfSize;
        return IBMPlexMonoMedium_ttf;
    default:
        size = 0;
        return nullptr;
    }
}

const char* getNamedResourceOriginalFilename(const char* name) {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : originalFilenames[index];
}
} // namespace IBMPlex

} // namespace EmbeddedFonts
