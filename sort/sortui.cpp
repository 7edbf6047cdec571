// The sort's wait for a key; its rows, boxes and messages are the shared
// screens of common/ui/screens.h.
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"

namespace kx::csort {

int WaitKey() {
    int code = 0;
    std::string text;
    GetKey(code, text);
    return code;
}

}  // namespace kx::csort
