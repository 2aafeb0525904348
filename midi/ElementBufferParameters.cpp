/*
 * Copies the buffer parameters field by field, reading the other's atomic record position once
 * through its getter and storing it with an exchange.
 */
#include "midi/ElementBufferParameters.h"

namespace sp {

ElementBufferParameters::ElementBufferParameters(const ElementBufferParameters& other)
    : timeSetup(other.timeSetup),
      lengthSeconds(other.lengthSeconds),
      recordPosition(other.getRecordPosition()) {}

ElementBufferParameters& ElementBufferParameters::operator=(const ElementBufferParameters& other) {
    timeSetup = other.timeSetup;
    lengthSeconds = other.lengthSeconds;
    setRecordPosition(other.getRecordPosition());
    return *this;
}

} // namespace sp
