/*
 * Defines the one default-built transport shared by applications that keep none.
 */
#include "plugin/AppInterfaces.h"

namespace sp {

HostTransport IApplicationWithHostTransport::dummyHostTransport;

} // namespace sp
