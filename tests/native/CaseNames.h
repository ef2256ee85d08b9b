#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// A test name made from a case's description, its letters and digits kept and everything else
// turned into '_', for INSTANTIATE_TEST_SUITE_P over a table of cases with a `name` field.
struct NameFromDescription {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    }
};
