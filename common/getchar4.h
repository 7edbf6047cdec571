// GETCHAR4: the one-line field entry editor.
#pragma once

namespace kx {

enum class EntryVariant { Report, ExchangeSearch, Sort };

// Field entry through the common area's entry members.
void EditField();
void RedrawField();
void ShowFieldEnd();

// Chooses the editor variant a program uses (default Report).
void SetEntryVariant(EntryVariant v);
// Called when entryPaging pages the caller's list: direction -1 / +1. The
// program sets it before EditField; null pages nothing.
using PageHandler = void (*)(int direction);
void SetEntryPageHandler(PageHandler handler);

}  // namespace kx
