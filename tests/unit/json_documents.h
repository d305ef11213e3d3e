// The JSON documents that unit tests check, kept for the schema check: with
// VARNHOLT_JSON_DOCUMENTS set to a folder, each document is also written
// there as <suite>.<test>-<n>.json, which tests/schema validates against
// the document's JSON Schema.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace varnholt::testing {

inline void KeepForSchemaCheck(const std::string& json) {
    const char* folder = std::getenv("VARNHOLT_JSON_DOCUMENTS");
    if (folder == nullptr || *folder == '\0') return;
    static int kept = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(folder) + "/" + test->test_suite_name() + "." + test->name() + "-" +
                             std::to_string(++kept) + ".json";
    std::ofstream file(path, std::ios::binary);
    file << json;
    file.close();
    EXPECT_TRUE(file) << "cannot write " << path;
}

}  // namespace varnholt::testing
