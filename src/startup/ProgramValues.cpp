/*
 * One ProgramValues per process, made on first call and kept afterwards.
 */
#include "startup/ProgramValues.h"

namespace gustel {

ProgramValues& programValues() {
    static ProgramValues values;
    return values;
}

}  // namespace gustel
