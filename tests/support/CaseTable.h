#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The head of a row of a table test: its name is what a failure prints for the row and what
// names the row's test. A row type derives from it and lists its own fields after the name.
struct NamedCase
{
    const char *name;

    friend std::ostream &operator<<(std::ostream &os, const NamedCase &c) { return os << c.name; }
};

// Names every test of a table after its row's name:
// INSTANTIATE_TEST_SUITE_P(Cases, SomeTable, ::testing::ValuesIn(rows), CaseName());
struct CaseName
{
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};
