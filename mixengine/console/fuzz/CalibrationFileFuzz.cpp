// Calibration files of any bytes: a file cut short of its version's layout is refused and leaves
// the values as they were; whatever is taken is written back in the current format (version 3,
// two references, four values for each of the console's paths), and that file reads back to the
// same bytes.

#include <vector>

#include "mixengine/console/TQCalibrationObject.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    CTQCalibrationObject calibration;
    const std::vector<std::uint8_t> before = calibration.ToBytes();
    const bool taken = calibration.FromBytes({data, size});
    const std::vector<std::uint8_t> after = calibration.ToBytes();
    if (!taken) FUZZ_CHECK(after == before, "a refused file changed the values");
    FUZZ_CHECK(after.size() == 12 + 8 * calibration.GetPathCount(), "%zu bytes written for %zu paths", after.size(),
               calibration.GetPathCount());
    FUZZ_CHECK(after[0] == CTQCalibrationObject::kVersion && after[1] == 0 && after[2] == 0 && after[3] == 0,
               "written as version %d", after[0]);
    CTQCalibrationObject again;
    FUZZ_CHECK(again.FromBytes(after), "the written file is refused");
    FUZZ_CHECK(again.ToBytes() == after, "the written file reads back to other bytes");
    return 0;
}
