// GETCHAR4: the one-line field entry editor.
#pragma once
#include <vector>

namespace kx {

enum class EntryVariant { Report, ExchangeSearch, Sort };

// Field entry through the common area's entry members.
void EditField();
void RedrawField();
void ShowFieldEnd();

// Chooses the editor variant a program uses (default Report).
void SetEntryVariant(EntryVariant v);
// Called when entryPaging pages the caller's list: direction -1 / +1. The
// editor has already moved fieldPage by one and fieldPageOffset by ten; the
// handler shows the page. The program sets it before EditField; null shows
// nothing.
using PageHandler = void (*)(int direction);
void SetEntryPageHandler(PageHandler handler);
// Further keys that end (and finish) an entry, for the programs whose
// variants have keys of their own; checked before the editor's own keys.
void SetEntryExtraEndKeys(const std::vector<int>& keys);

}  // namespace kx
