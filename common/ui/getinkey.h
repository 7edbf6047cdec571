// GETINKEY: the one place where the suite reads the keyboard.
#pragma once

namespace kx {

// Does not wait: the next key in code, or 0. A negative code on entry asks
// for a look-ahead (the key stays queued and is not recorded).
void ReadKey(int& code);
// The sort program's variant of the reader.
void ReadKeySort(int& code);

// Which reader GetKey uses (the sort program selects its own at start).
void UseSortKeyReader(bool sort);

// Moves the keys waiting in the keyboard to the end of keyQueue, as the
// reader of the next program (the sort's when forSortReader) would take
// them, so that keys typed ahead of a transfer reach that program in order.
void QueueWaitingKeys(bool forSortReader);

}  // namespace kx
