// Sound keys: names compared by how they sound. Each word of a text is
// encoded by the primary code of Lawrence Philips' Double Metaphone (2000),
// uncut, after one rule of our own that drops the silent P of "MPS" and
// "MPT" (Thompson, Simpson); runs of digits stay as they are. Double
// Metaphone was chosen over Soundex because it keeps Catherine/Kathryn and
// Philip/Filip together (Soundex keeps the first letter) and treats Y as a
// vowel (Meyer/Meier), and over NYSIIS and Caverphone for its rules on
// German and Slavic spellings (Schmidt/Schmitt, -witz).
#pragma once
#include <string>
#include <string_view>

namespace kx::csrch {

// The Double Metaphone primary code of one word of letters A-Z (upper case).
std::string DoubleMetaphone(std::string_view word);

// Appends the sound key of the first n characters at text: the codes of its
// words (letters, CP437 accented letters taken as their plain ones, an
// apostrophe inside a word dropped) and its digit runs (after "#"), each
// followed by a blank; then the end mark 0x01, so that the key of the next
// compared field cannot run into it.
void AppendSoundKey(std::string& key, const char* text, int n);

}  // namespace kx::csrch
