/*
 * Builds the message section's shared drawing objects at first use.
 */
#include "common/gui/MessageSectionPens.h"

namespace korvane {

MessageSectionPens& MessageSectionPens::Get() {
    static MessageSectionPens pens;
    return pens;
}

}  // namespace korvane
