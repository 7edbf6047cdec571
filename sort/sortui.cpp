// The sort's wait for a key; its rows, boxes and messages are the shared
// screens of common/screens.h.
#include "common/allsubs.h"
#include "common/common_area.h"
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
