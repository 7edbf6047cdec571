#include "common/ui/readdir.h"

#include "common/ui/allsubs.h"
#include "common/ui/console.h"

namespace kx {

namespace {
constexpr int kMaxNames = 90;
}

void ListFiles(const std::string& pattern, std::vector<std::string>& names, int& count,
               const std::string& extension) {
    count = 0;
    // Paths are matched without regard to case, so the extension is too.
    const std::string upperExtension = UpperAscii(extension);
    int attributes = 0, result = 0;
    std::string name;
    FindFile(pattern, attributes, name, 1, result);
    // A disk error ends the list like the last entry does.
    while (result == 0 && count < kMaxNames) {
        std::string entry = name.substr(0, name.find('\0'));
        if (!extension.empty()) {
            const size_t at = UpperAscii(entry).find(upperExtension);
            if (at != std::string::npos) entry.resize(at);
        }
        ++count;
        if (names.size() <= size_t(count)) names.resize(size_t(count) + 1);
        names[size_t(count)] = entry;
        attributes = 0;
        FindFile(pattern, attributes, name, 2, result);
    }
}

}  // namespace kx
