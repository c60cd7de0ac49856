#pragma once

#include <cctype>
#include <string>

namespace tavrin::test {

// A table row's name as a GoogleTest case name: letters and digits kept, the rest underscores.
inline std::string caseName(const char* name)
{
    std::string result = name;
    for (char& c : result) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return result;
}

} // namespace tavrin::test
