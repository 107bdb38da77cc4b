// The fixture of window tests that run the viewer with each driver: an X
// session of their own, a scratch folder, and the pictures taken, written
// out as PNG files when the test fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/x_session.h"

// The test's parameter is the driver letter of the viewer's menu.
class DriverWindowTest : public testing::TestWithParam<char> {
protected:
    // Pictures are named meshlark-PREFIX-DRIVER-NAME.png.
    explicit DriverWindowTest(std::string picturePrefix) : prefix(std::move(picturePrefix)) {}

    // Remembers a picture, to be written out if the test fails.
    const Screenshot& keep(const std::string& name, const Screenshot& shot) { return kept.keep(name, shot); }

    void TearDown() override
    {
        if (HasFailure())
            kept.writeAll(prefix + "-" + std::string(1, GetParam()));
    }

    XSession x;
    TempDir dir;
    KeptPictures kept;
    std::string prefix;
};

// "OpenGL" or "BurningsVideo", for the names of the tests of each driver.
inline std::string driverCase(const testing::TestParamInfo<char>& info)
{
    return info.param == 'a' ? "OpenGL" : "BurningsVideo";
}
