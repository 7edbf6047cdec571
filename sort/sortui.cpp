// Screen pieces the sort's screens share: rows, boxes, centred messages and
// the wait for a key.
#include <algorithm>

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/transfer.h"
#include "sort/csort.h"

namespace kx::csort {

void ClearRow(int row) { PrintAt(row, 1, std::string(80, ' '), ca.colorNormal); }

void ClearScreenNormal() { SetNormalColors(); }

int WaitKey() {
    int code = 0;
    std::string text;
    GetKey(code, text);
    return code;
}

int CentredMessage(int row, const std::string& text, int color) {
    std::string message = text + ca.continueText;
    PrintAt(row, 1, std::string(79, ' '), ca.colorNormal);
    int column = CentreColumn41(int(message.size()));
    PrintAt(row, std::max(column, 1), message, color);
    int key = WaitKey();
    PrintAt(row, 1, std::string(79, ' '), ca.colorNormal);
    return key;
}

void SortBox(int row, int column, int width, int height, int color) {
    ca.colorFrame = color;
    int frame = ca.trueValue;
    DrawBox(row, column, width, height, frame);
}

}  // namespace kx::csort
