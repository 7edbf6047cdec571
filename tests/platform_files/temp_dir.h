// A fresh directory per test, removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "program_runner.h"

namespace kxtest {

using namespace kx;

namespace fs = std::filesystem;

// The SuiteError code f throws (0 when none); its text into *text.
template <typename F>
int ErrorCodeOf(F&& f, std::string* text = nullptr) {
    try {
        f();
    } catch (const SuiteError& e) {
        if (text) *text = e.what();
        return e.code();
    }
    return 0;
}

class TempDirTest : public ::testing::Test, protected TempFiles {};

}  // namespace kxtest
